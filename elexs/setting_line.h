/* The lines of the library's setting files, as the parsers of the ports files (ports_file.h)
 * and of the record's setting (record_setting.h) both see them: '#' starts a comment anywhere on
 * a line, inside quotes too; blanks (space, tab, and a carriage return, so that a file saved
 * with DOS line ends still reads) separate the fields, and a value in quotes, or one that runs to
 * the end of its line, holds them; any other control byte before the comment spoils the line.
 * Pure functions of their input. */
#ifndef ELEXS_SETTING_LINE_H
#define ELEXS_SETTING_LINE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The length of the line of the size bytes of text that begins at start, without its '\n'. */
size_t elexs_setting_line_length(const char *text, size_t size, size_t start);

/* Where the line's comment starts: length when it has none. */
size_t elexs_setting_comment_start(const char *line, size_t length);

/* 1 when a control byte other than a blank is among the first end bytes of line, else 0. */
int elexs_setting_has_control_byte(const char *line, size_t end);

/* The next field at or after *at, before end: its start and length, and *at past it; 0 when
 * there is none. */
int elexs_setting_next_field(const char *line, size_t end, size_t *at, size_t *field,
                             size_t *length);

/* The next value at or after *at, before end: a field, or a quoted one ("/dev/my port"), whose
 * quotes are no part of it and inside which blanks are the value's own; its start and length,
 * and *at past it (past its closing quote). 1; 0 when there is none; -1 when a quote is not
 * closed before end. */
int elexs_setting_next_value(const char *line, size_t end, size_t *at, size_t *value,
                             size_t *length);

/* The rest of the line from *at as one value, blanks inside it kept and those around it not: a
 * path with a blank (C:\Users\Anna Maria\record) as it is typed. A value that begins with a
 * quote is the quoted one, as elexs_setting_next_value reads it, and what may follow it is left
 * for the caller; else *at becomes end. Returns as elexs_setting_next_value. */
int elexs_setting_rest_value(const char *line, size_t end, size_t *at, size_t *value,
                             size_t *length);

#ifdef __cplusplus
}
#endif

#endif
