/* The parser of a ports file (see elexs.h, PORT NAMES, for the format; port_names.h reads the
 * files, setting_line.h splits their lines). "COM<n>" is a port's name as in the mode string
 * (port_name.h), on Windows in any case (setting_words.h); a device path with blanks is written
 * in quotes.
 *
 * Pure functions of their input: text in, lines out, no allocation, no I/O, so that the unit
 * tests, the fuzz target and velorin-ports' rewriting drive the same code the library uses. */
#ifndef ELEXS_PORTS_FILE_H
#define ELEXS_PORTS_FILE_H

#include "port_name.h"
#include "settings.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum elexs_ports_line_kind {
    ELEXS_PORTS_EMPTY = 0,      /* blank, or a comment only */
    ELEXS_PORTS_MAPPING,        /* COM<n> and a usable path */
    ELEXS_PORTS_NOT_A_MAPPING,  /* the first field is no COM name at all */
    ELEXS_PORTS_BAD_NUMBER,     /* "COM" with no port number 1..255 */
    ELEXS_PORTS_NO_PATH,        /* a name alone */
    ELEXS_PORTS_RELATIVE_PATH,  /* the path does not start with '/' (on Windows: no port name) */
    ELEXS_PORTS_EXTRA_FIELD,    /* more after the path than the word echo */
    ELEXS_PORTS_PATH_TOO_LONG,  /* longer than ELEXS_PORTS_PATH_LIMIT */
    ELEXS_PORTS_CONTROL_BYTE,   /* a NUL or another control byte outside a comment */
    ELEXS_PORTS_DUPLICATE,      /* a name an earlier line maps already (elexs_ports_parse only) */
    ELEXS_PORTS_OPEN_QUOTE      /* a quoted device path with no closing quote */
};

enum {
    ELEXS_PORTS_PATH_LIMIT = ELEXS_PATH_CAPACITY - 1 /* bytes of a mapping's path */
};

/* The one word a mapping may have after its path. A path with blanks is written in quotes, so
 * the word can never be taken for a part of one. */
#define ELEXS_PORTS_ECHO_WORD "echo"

struct elexs_ports_line {
    enum elexs_ports_line_kind kind;
    unsigned number;        /* 1 for the first line */
    unsigned port;          /* n of COMn when the line names a valid port (also for NO_PATH,
                             * RELATIVE_PATH, EXTRA_FIELD, PATH_TOO_LONG, DUPLICATE,
                             * OPEN_QUOTE); else 0 */
    const char *path;       /* a MAPPING's path, inside the text, not zero-terminated */
    size_t path_length;
    int echo;               /* a MAPPING's path is followed by the word echo: the adapter echoes
                             * what is sent (ELEXS_PORTS_ECHO_WORD) */
    unsigned first_number;  /* a DUPLICATE's earlier line */
    size_t start;           /* the line inside the text, without its '\n' */
    size_t length;
    size_t comment;         /* where its comment starts, from start; length when it has none */
};

/* Classifies one line (length bytes, no '\n'); fills every field but number, start and
 * first_number, which only elexs_ports_parse knows. */
void elexs_ports_parse_line(const char *line, size_t length, struct elexs_ports_line *out);

/* Walks the size bytes of text one line at a time and hands every line, empty ones included,
 * to visit. A mapping of a name that an earlier line maps already comes as DUPLICATE: the first
 * line counts. */
typedef void (*elexs_ports_visitor)(const struct elexs_ports_line *line, void *context);
void elexs_ports_parse(const char *text, size_t size, elexs_ports_visitor visit, void *context);

/* What is wrong with a line of that kind, in words, for "file:line: <text>"; NULL for EMPTY and
 * MAPPING. */
const char *elexs_ports_line_error_text(enum elexs_ports_line_kind kind);

#ifdef __cplusplus
}
#endif

#endif
