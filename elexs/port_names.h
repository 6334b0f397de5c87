/* Which device a port name stands for, and where that came from, looked up afresh at every
 * OPENCOM so that an edited file counts at the next open. In the order that counts:
 *
 *   1. ELEXS_COM<n> in the environment (not empty);
 *   2. the user's ports file, $XDG_CONFIG_HOME/elexs/ports, or ~/.config/elexs/ports when
 *      XDG_CONFIG_HOME is unset, empty or not an absolute path;
 *   3. the system's ports file, /etc/elexs/ports;
 *   4. the default, /dev/ttyS<n-1>.
 *
 * A file that is missing counts for nothing and is not told; an unreadable one is told once on
 * standard error and skipped. Bad lines are skipped and the rest of the file used; the first
 * five are told ("<file>:<line>: <what is wrong>"), any more in one count ("<file>: 1995 more
 * bad lines skipped"). The same file with the same content is not told again. The
 * files are only ever read here, and nothing but a line's path can come out of them. */
#ifndef ELEXS_PORT_NAMES_H
#define ELEXS_PORT_NAMES_H

#include "ports_file.h"
#include "settings.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum elexs_port_origin_kind {
    ELEXS_FROM_ENVIRONMENT,
    ELEXS_FROM_USER_FILE,
    ELEXS_FROM_SYSTEM_FILE,
    ELEXS_FROM_DEFAULT
};

struct elexs_port_origin {
    enum elexs_port_origin_kind kind;
    char file[ELEXS_DEVICE_PATH_CAPACITY]; /* the file, for a file's mapping */
    unsigned line;                          /* its line there */
};

/* The user's ports file; "" when neither XDG_CONFIG_HOME nor HOME gives a folder for it, or it
 * does not fit. */
void elexs_user_ports_file(char *path, size_t capacity);

/* The system's ports file. */
void elexs_system_ports_file(char *path, size_t capacity);

/* A ports file's bytes into a new buffer (*text, *size; the caller frees it), as the library
 * reads it: regular files only (EINVAL), at most 1 MiB (EFBIG). Gives 0, ENOENT when it is
 * missing (*text NULL), or another errno value. */
int elexs_read_ports_text(const char *file, char **text, size_t *size);

/* Why a ports file could not be read, in words, for a failure elexs_read_ports_text gave. */
const char *elexs_ports_read_failure_text(int failure);

/* Reads file and hands each of its lines, bad ones included, to visit; bad lines and an
 * unreadable file are told (see above). Gives 0 when it was read, ENOENT when it is missing,
 * another errno value when it could not be read. */
int elexs_read_ports_file(const char *file, elexs_ports_visitor visit, void *context);

enum {
    /* ELEXS_COM<n> holds a path that is not absolute; negative, as no errno value is. */
    ELEXS_RELATIVE_DEVICE_PATH = -20
};

/* The device for COMn into path, and where it came from into *origin. Gives 0, ENAMETOOLONG
 * when the path does not fit in capacity (path is then empty; *origin still says where it came
 * from), or ELEXS_RELATIVE_DEVICE_PATH, refused as a file's relative path is (path holds it). */
int elexs_resolve_port(unsigned port, char *path, size_t capacity,
                       struct elexs_port_origin *origin);

/* Where a mapping came from, in words: "ELEXS_COM4 in the environment",
 * "/home/op/.config/elexs/ports:3" or "the default". */
void elexs_describe_origin(unsigned port, const struct elexs_port_origin *origin, char *text,
                           size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
