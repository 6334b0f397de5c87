/* Which device a port name stands for, and where that came from: the variable ELEXS_COM<n>,
 * the user's and the system's ports files, the default /dev/ttyS<n-1>, and the refusal of a
 * path that is not absolute. Looked up afresh at every OPENCOM; the files are only ever read
 * here, and bad lines and an unreadable file are told once on standard error. See elexs.h,
 * PORT NAMES, for the order and the files' format. */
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
    char file[ELEXS_PATH_CAPACITY]; /* the file, for a file's mapping */
    unsigned line;                  /* its line there */
    /* The adapter echoes what is sent, so its echo is taken off the line: the word echo of the
     * file's mapping, or ELEXS_COM<n>_ECHO=1 (which, set to 1 or 0, goes before the word). */
    int echo;
    int echo_from_environment;
};

/* Name of the variable that maps COMn, e.g. "ELEXS_COM4". */
void elexs_port_variable(unsigned port, char *name, size_t capacity);

/* The device for COMn: value (the variable's content, NULL when unset) or /dev/ttyS<n-1>.
 * Gives 0, or ENAMETOOLONG when the path does not fit in capacity (path is then empty). Pure. */
int elexs_device_path(unsigned port, const char *value, char *path, size_t capacity);

/* The user's ports file; "" when neither XDG_CONFIG_HOME nor HOME gives a folder for it, or it
 * does not fit. */
void elexs_user_ports_file(char *path, size_t capacity);

/* The system's ports file, in the system's setting folder (settings.h). */
void elexs_system_ports_file(char *path, size_t capacity);

/* Reads file and hands each of its lines, bad ones included, to visit; bad lines and an
 * unreadable file are told. machine: the system's file, read only as machine_file.h lets it.
 * Gives 0 when it was read, ENOENT when it is missing, ELEXS_MACHINE_FILE_SKIPPED when it was
 * skipped, another errno value when it could not be read. */
int elexs_read_ports_file(const char *file, int machine, elexs_ports_visitor visit, void *context);

enum {
    /* ELEXS_COM<n> holds a path that is not absolute; negative, as no errno value is. */
    ELEXS_RELATIVE_DEVICE_PATH = -20,
    /* ELEXS_COM<n>_ECHO holds neither 1 nor 0. */
    ELEXS_BAD_ECHO_VARIABLE = -21
};

/* Name of the variable that says whether COMn's adapter echoes, e.g. "ELEXS_COM4_ECHO". */
void elexs_echo_variable(unsigned port, char *name, size_t capacity);

/* The device for COMn into path, and where it came from, with whether its echo is taken off
 * the line, into *origin. Gives 0, ENAMETOOLONG when the path does not fit in capacity (*origin
 * still says where it came from; path holds the start of the variable's value, for the message,
 * and is empty for a file's line), ELEXS_RELATIVE_DEVICE_PATH, refused as a file's relative
 * path is (path holds it), or ELEXS_BAD_ECHO_VARIABLE (path and *origin as with 0). */
int elexs_resolve_port(unsigned port, char *path, size_t capacity,
                       struct elexs_port_origin *origin);

/* Where a mapping came from, in words: "ELEXS_COM4 in the environment",
 * "/home/op/.config/elexs/ports:3" or "the default". */
void elexs_describe_origin(unsigned port, const struct elexs_port_origin *origin, char *text,
                           size_t capacity);

/* Where the echo setting of a mapping that has it came from, in words, as the thing to remove:
 * "ELEXS_COM4_ECHO=1 in the environment" or "the word echo on /home/op/.config/elexs/ports:3". */
void elexs_describe_echo_setting(unsigned port, const struct elexs_port_origin *origin,
                                 char *text, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
