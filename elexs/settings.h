/* The library's settings as they come from the environment (elexs.h lists them all), parsed
 * without touching it, so the parsers can be driven directly by tests and by the fuzz target.
 * An empty value counts as unset, as `VAR= command` is the usual way to switch one off. */
#ifndef ELEXS_SETTINGS_H
#define ELEXS_SETTINGS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ELEXS_DEFAULT_READ_TIMEOUT_MS = 100,
    ELEXS_MAX_READ_TIMEOUT_MS = 60000,
    ELEXS_DEVICE_PATH_CAPACITY = 4096 /* PATH_MAX on Linux, terminating zero included */
};

/* 1 and *ms set when text is a valid timeout; 0 when it is not (*ms untouched).
 * text NULL or empty is not a value: the caller uses the default then. */
int elexs_parse_read_timeout(const char *text, int *ms);

/* Name of the variable that maps COMn, e.g. "ELEXS_COM4". */
void elexs_port_variable(unsigned port, char *name, size_t capacity);

/* The device for COMn: value (the variable's content, NULL when unset) or /dev/ttyS<n-1>.
 * Gives 0, or ENAMETOOLONG when the path does not fit in capacity. */
int elexs_device_path(unsigned port, const char *value, char *path, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
