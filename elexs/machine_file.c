#include "machine_file.h"

#include "files.h"
#include "report.h"
#include "setting_telling.h"
#include "settings.h"
#include "text.h"

#include <string.h>

int elexs_take_machine_file(const char *file)
{
    /* The folder too: whoever may write in it may put another file in the place of this one. */
    const char *why = elexs_ordinary_users_may_change(file);
    if (why == NULL) {
        char folder[ELEXS_PATH_CAPACITY];
        elexs_put_path(folder, sizeof folder, "%s", file);
        char *last = strrchr(folder, elexs_separator[0]);
        if (last != NULL && last != folder) {
            *last = '\0';
            why = elexs_ordinary_users_may_change(folder);
        }
    }
    if (why == NULL)
        return 1;
    if (elexs_setting_first_telling(file, why, strlen(why))) {
        char shown[ELEXS_ESCAPED_CAPACITY];
        elexs_show_path(file, shown, sizeof shown);
        elexs_report("%s is skipped: %s; %s", shown, why, elexs_machine_folder_advice);
    }
    return 0;
}
