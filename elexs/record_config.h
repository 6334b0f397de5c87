/* Whether the record is on, where it is kept and how large it may grow, from the two setting
 * files (record_setting.h gives their format), looked at afresh at every OPENCOM like the ports
 * files and read the same way (regular files of at most 1 MiB; a missing one counts for nothing).
 *
 *   the user's:   $XDG_CONFIG_HOME/elexs/record (~/.config/elexs/record when XDG_CONFIG_HOME is
 *                 unset, empty or not an absolute path)
 *   the system's: /etc/elexs/record; ELEXS_SYSTEM_DIR_FOR_TESTS, when set (and the program is
 *                 not set-user-ID), names a folder that stands for /etc/elexs.
 *
 * On or off: the user's record line if it has one, else the system's, else off. The limit: the
 * user's, else the system's, else 1 GiB. The folder: the user's folder line, else
 * $XDG_STATE_HOME/elexs (~/.local/state/elexs). ELEXS_TRACE, which wins over all of this, is the
 * line log's business (trace.h), not this one's.
 *
 * Bad lines and an unreadable file are told once on standard error ("<file>:<line>: ...");
 * the same file with the same content is not told again. */
#ifndef ELEXS_RECORD_CONFIG_H
#define ELEXS_RECORD_CONFIG_H

#include "record_setting.h"
#include "settings.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum elexs_record_origin {
    ELEXS_RECORD_FROM_NOTHING,     /* neither file has a record line: off */
    ELEXS_RECORD_FROM_USER,
    ELEXS_RECORD_FROM_SYSTEM
};

struct elexs_record_config {
    int on;
    enum elexs_record_origin origin;
    char setting_file[ELEXS_DEVICE_PATH_CAPACITY]; /* the file of the record line, if any */
    unsigned setting_line;
    char folder[ELEXS_DEVICE_PATH_CAPACITY];       /* "" when no folder can be named */
    uint64_t limit;
};

/* The user's setting file; "" when neither XDG_CONFIG_HOME nor HOME gives a folder for it. */
void elexs_user_record_file(char *path, size_t capacity);

/* The system's setting file, /etc/elexs/record or its stand-in for the tests. */
void elexs_system_record_file(char *path, size_t capacity);

/* The folder that stands for /etc/elexs. */
void elexs_system_setting_dir(char *path, size_t capacity);

/* The record's folder when the user's file names none: $XDG_STATE_HOME/elexs or
 * ~/.local/state/elexs; "" when neither gives one. */
void elexs_default_record_folder(char *path, size_t capacity);

/* Reads both files (telling bad lines, see above) and fills config. */
void elexs_read_record_config(struct elexs_record_config *config);

#ifdef __cplusplus
}
#endif

#endif
