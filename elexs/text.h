/* Bytes from outside (a mode string, a path from the environment) made safe for a one-line
 * message: every byte outside '!'..'~', and the backslash itself, becomes \xNN or \\, so a
 * newline or a space in the input can neither split a trace line nor shift its fields.
 * Pure function. */
#ifndef ELEXS_TEXT_H
#define ELEXS_TEXT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ELEXS_ESCAPE_INPUT_LIMIT = 128, /* longer input is cut and ends in "..." */
    ELEXS_ESCAPED_CAPACITY = ELEXS_ESCAPE_INPUT_LIMIT * 4 + 4
};

/* Writes the escaped text of in (NULL gives "(null)") into out, always zero-terminated, cut to
 * fit capacity. Gives the length written. */
size_t elexs_escape(const char *in, char *out, size_t capacity);

/* A path in a message: on Windows as the technician types it (C:\Users\Anna Maria\ports,
 * \\.\COM12), its backslashes, blanks and letters as they are and only what cannot be shown
 * (a control byte, a byte that is no UTF-8) as \xNN; elsewhere as elexs_escape. Gives the length
 * written. */
size_t elexs_show_path(const char *in, char *out, size_t capacity);

/* A path from format into path; "" when it does not fit, since a path cut short would name
 * another file. */
void elexs_put_path(char *path, size_t capacity, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif
