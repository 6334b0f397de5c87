/* The parser of the record's setting file (see elexs.h, THE RECORD, for its keys and format;
 * settings.h reads the files, setting_line.h splits their lines), and the names of the record's
 * files. A key given twice counts on its first line.
 *
 * Pure functions of their input: text in, lines out, no allocation, no I/O, so that the unit
 * tests, the fuzz target and velorin-log drive the same code the library uses. */
#ifndef ELEXS_RECORD_SETTING_H
#define ELEXS_RECORD_SETTING_H

#include "record_name.h"
#include "settings.h"

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

enum elexs_record_line_kind {
    ELEXS_RECORD_EMPTY = 0,        /* blank, or a comment only */
    ELEXS_RECORD_SWITCH,           /* record on|off */
    ELEXS_RECORD_FOLDER,           /* folder <absolute path>: the rest of the line, or "<path>" */
    ELEXS_RECORD_LIMIT,            /* limit <size> */
    ELEXS_RECORD_UNKNOWN_KEY,
    ELEXS_RECORD_NO_VALUE,
    ELEXS_RECORD_EXTRA_FIELD,
    ELEXS_RECORD_BAD_SWITCH,       /* record with a value other than on or off */
    ELEXS_RECORD_RELATIVE_FOLDER,
    ELEXS_RECORD_FOLDER_TOO_LONG,
    ELEXS_RECORD_BAD_LIMIT,
    ELEXS_RECORD_CONTROL_BYTE,
    ELEXS_RECORD_DUPLICATE,        /* a key an earlier line gives already (elexs_record_parse) */
    ELEXS_RECORD_FOLDER_IN_SYSTEM, /* a folder line in the system's file (elexs_record_parse) */
    ELEXS_RECORD_OPEN_QUOTE        /* a quoted folder with no closing quote */
};

enum {
    ELEXS_RECORD_FOLDER_LIMIT = ELEXS_PATH_CAPACITY - 1 /* bytes of the folder's path */
};

#define ELEXS_RECORD_DEFAULT_LIMIT ((uint64_t)1 << 30)
#define ELEXS_RECORD_SMALLEST_LIMIT ((uint64_t)64 << 10)
#define ELEXS_RECORD_LARGEST_LIMIT ((uint64_t)1024 << 30)

struct elexs_record_line {
    enum elexs_record_line_kind kind;
    unsigned number;         /* 1 for the first line */
    size_t start;            /* the line inside the text, without its '\n' */
    size_t length;
    size_t comment;          /* where its comment starts, from start; length when it has none */
    size_t key;              /* the key's field, from start (0 and 0 when the line has none) */
    size_t key_length;
    int on;                  /* a SWITCH's value */
    const char *folder;      /* a FOLDER's path, inside the text, not zero-terminated */
    size_t folder_length;
    uint64_t limit;          /* a LIMIT's bytes */
    unsigned first_number;   /* a DUPLICATE's earlier line */
};

/* Bytes for "<number>[K|M|G]" (length bytes of text): 1 and *bytes set when it is a size within
 * ELEXS_RECORD_SMALLEST_LIMIT..ELEXS_RECORD_LARGEST_LIMIT, else 0. */
int elexs_record_parse_limit(const char *text, size_t length, uint64_t *bytes);

/* Classifies one line (length bytes, no '\n'); fills every field but number, start and
 * first_number, which only elexs_record_parse knows. */
void elexs_record_parse_line(const char *line, size_t length, struct elexs_record_line *out);

/* Walks the size bytes of text one line at a time and hands every line to visit. A key that an
 * earlier line gives comes as DUPLICATE; in a system file (system non-zero) a folder line comes
 * as FOLDER_IN_SYSTEM. */
typedef void (*elexs_record_visitor)(const struct elexs_record_line *line, void *context);
void elexs_record_parse(const char *text, size_t size, int system, elexs_record_visitor visit,
                        void *context);

/* What is wrong with a line of that kind, in words, for "file:line: <text>"; NULL for the good
 * kinds. */
const char *elexs_record_line_error_text(enum elexs_record_line_kind kind);

/* What a setting file says; has_* 0 where it says nothing. */
struct elexs_record_file_setting {
    int has_switch;
    int on;
    int has_folder;
    char folder[ELEXS_RECORD_FOLDER_LIMIT + 1];
    int has_limit;
    uint64_t limit;
    unsigned switch_line;    /* the line of the record key */
};

/* Fills setting from the good lines of text; visit, when not NULL, gets every line as well. */
void elexs_record_read_setting(const char *text, size_t size, int system,
                               struct elexs_record_file_setting *setting,
                               elexs_record_visitor visit, void *context);

/* The name of a record file, e.g. record-20261219T093200Z-4242-001.log, for a run that began at
 * started (UTC) in process pid; part 1 to 999. Gives 0, or -1 when it does not fit. */
int elexs_record_file_name(char *name, size_t capacity, time_t started, long pid, unsigned part);

/* elexs_is_record_file_name, and a name's run and part: record_name.h. */

#ifdef __cplusplus
}
#endif

#endif
