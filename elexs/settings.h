/* The library's settings other than the port names (port_names.h): the read wait, the record's
 * setting and where the setting files are (setting_file.h reads them). Each is looked at afresh
 * at every OPENCOM, so that a change between two opens counts.
 * See elexs.h, READING, THE RECORD and ENVIRONMENT AND FILES, for what they mean and where they
 * come from. */
#ifndef ELEXS_SETTINGS_H
#define ELEXS_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ELEXS_DEFAULT_READ_TIMEOUT_MS = 100,
    ELEXS_MAX_READ_TIMEOUT_MS = 60000,
    /* Bytes of any path the library keeps (a device, a setting file, the line log, the record's
     * folder), its terminating zero included: PATH_MAX on Linux. */
    ELEXS_PATH_CAPACITY = 4096
};

/* 1 and *ms set when text is a valid read wait; 0 when it is not (*ms untouched). text NULL or
 * empty is not a value: the caller uses the default then. Pure. */
int elexs_parse_read_timeout(const char *text, int *ms);

/* ELEXS_READ_TIMEOUT_MS, or the default with one warning for a bad value (not repeated while
 * the variable keeps that same bad value). */
int elexs_read_timeout_setting(void);

/* The user's setting file called name, in $XDG_CONFIG_HOME/elexs or ~/.config/elexs; "" when
 * neither gives a folder for it, or it does not fit. */
void elexs_user_setting_file(const char *name, char *path, size_t capacity);

/* The system's setting file called name, in the system's setting folder. */
void elexs_system_setting_file(const char *name, char *path, size_t capacity);

/* The system's setting folder: /etc/elexs, or the folder ELEXS_SYSTEM_DIR_FOR_TESTS names. */
void elexs_system_setting_dir(char *path, size_t capacity);

enum elexs_record_origin {
    ELEXS_RECORD_FROM_NOTHING,     /* neither file has a record line: off */
    ELEXS_RECORD_FROM_USER,
    ELEXS_RECORD_FROM_SYSTEM
};

struct elexs_record_config {
    int on;
    enum elexs_record_origin origin;
    char setting_file[ELEXS_PATH_CAPACITY]; /* the file of the record line, if any */
    unsigned setting_line;
    char folder[ELEXS_PATH_CAPACITY];       /* "" when no folder can be named */
    uint64_t limit;
};

/* The record's setting files, the user's and the system's ("" as elexs_user_setting_file). */
void elexs_user_record_file(char *path, size_t capacity);
void elexs_system_record_file(char *path, size_t capacity);

/* The record's folder when the user's file names none: $XDG_STATE_HOME/elexs or
 * ~/.local/state/elexs; "" when neither gives one. */
void elexs_default_record_folder(char *path, size_t capacity);

/* Where the library leaves its last word on why the record cannot be kept, for velorin-log
 * record to show (a program started from the menu has no terminal for its standard error):
 * $XDG_STATE_HOME/elexs-record-problem or ~/.local/state/elexs-record-problem, beside the
 * default folder and never inside a record folder, which may be the very problem; "" when
 * neither gives one. */
void elexs_record_problem_file(char *path, size_t capacity);

/* Reads both record setting files, telling an unreadable file and the first bad lines once on
 * standard error, and fills config. */
void elexs_read_record_config(struct elexs_record_config *config);

#ifdef __cplusplus
}
#endif

#endif
