#include "environment.h"

#include "report.h"
#include "settings.h"
#include "text.h"

#include <stdlib.h>
#include <string.h>

/* The bad value last warned about, so a program that opens two ports in a row with the same
 * setting gets one warning, not one per open. */
static char warned_value[ELEXS_ESCAPED_CAPACITY];

int elexs_read_timeout_setting(void)
{
    const char *text = getenv("ELEXS_READ_TIMEOUT_MS");
    int ms = ELEXS_DEFAULT_READ_TIMEOUT_MS;
    if (text == NULL || *text == '\0' || elexs_parse_read_timeout(text, &ms)) {
        warned_value[0] = '\0';
        return ms;
    }
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_escape(text, shown, sizeof shown);
    if (strcmp(shown, warned_value) != 0) {
        elexs_report("ELEXS_READ_TIMEOUT_MS=\"%s\" is not a number of milliseconds from 1 to %d; "
                     "waiting %d ms for each byte instead",
                     shown, ELEXS_MAX_READ_TIMEOUT_MS, ELEXS_DEFAULT_READ_TIMEOUT_MS);
        memcpy(warned_value, shown, sizeof shown);
    }
    return ELEXS_DEFAULT_READ_TIMEOUT_MS;
}
