/*
 * Reads a setting file that counts for the whole machine and decodes it to text. The path is split
 * into folder and name, so that both can be judged before the bytes are taken. A file refused
 * there is reported with advice; other read failures go back to the caller without a report.
 */
#include "machine_file.h"

#include "files.h"
#include "report.h"
#include "setting_file.h"
#include "setting_telling.h"
#include "settings.h"
#include "text.h"

#include <string.h>

static void tell_skipped(const char *file, const char *folder, const char *why)
{
    if (!elexs_setting_first_telling(file, why, strlen(why)))
        return;
    char shown[ELEXS_ESCAPED_CAPACITY];
    char shown_folder[ELEXS_ESCAPED_CAPACITY];
    char advice[1024];
    elexs_show_path(file, shown, sizeof shown);
    elexs_show_path(folder, shown_folder, sizeof shown_folder);
    elexs_machine_file_advice(shown, shown_folder, advice, sizeof advice);
    elexs_report("%s is skipped: %s; %s", shown, why, advice);
}

int elexs_read_machine_file(const char *file, char **text, size_t *size)
{
    *text = NULL;
    *size = 0;
    /* The folder too: whoever may write in it may put another file in the place of this one. */
    char folder[ELEXS_PATH_CAPACITY];
    elexs_put_path(folder, sizeof folder, "%s", file);
    char *last = strrchr(folder, elexs_separator[0]);
    /* Points into file, not into folder: for a file in the root folder the cut below overwrites
       the name's first byte in folder. With '/' as separator, "/etc/ports" has its last one at 4,
       so the name starts at 5. */
    const char *name = last != NULL ? file + (last - folder) + 1 : file;
    if (last == NULL)
        elexs_put_path(folder, sizeof folder, ".");
    else if (last == folder)
        last[1] = '\0'; /* a file in the root folder */
    else
        *last = '\0';

    char why[256] = "";
    char *bytes = NULL;
    size_t length = 0;
    int failure = elexs_read_machine_bytes(folder, name, ELEXS_SETTING_FILE_SIZE_LIMIT, &bytes, &length, why,
                                           sizeof why);
    if (failure == ELEXS_MACHINE_FILE_SKIPPED)
        tell_skipped(file, folder, why);
    /* *text and *size are still NULL and 0 here, as the bytes went to locals. */
    if (failure != 0)
        return failure;
    return elexs_setting_file_text(bytes, length, text, size, NULL);
}
