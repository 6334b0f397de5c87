/*
 * Splits setting text into lines, a line's comment and its blank-separated fields, all as offsets
 * into the caller's bytes, which are neither copied nor changed.
 */
#include "setting_line.h"

#include <string.h>

static int is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

size_t elexs_setting_line_length(const char *text, size_t size, size_t start)
{
    const char *newline = memchr(text + start, '\n', size - start);
    return newline != NULL ? (size_t)(newline - (text + start)) : size - start;
}

size_t elexs_setting_comment_start(const char *line, size_t length)
{
    const char *hash = memchr(line, '#', length);
    return hash != NULL ? (size_t)(hash - line) : length;
}

int elexs_setting_has_control_byte(const char *line, size_t end)
{
    for (size_t i = 0; i < end; ++i) {
        /* Unsigned, so that bytes from 0x80 up (UTF-8 in a path) don't turn negative and count as
           control bytes. */
        const unsigned char c = (unsigned char)line[i];
        if ((c < 0x20 && !is_blank((char)c)) || c == 0x7f)
            return 1;
    }
    return 0;
}

int elexs_setting_next_field(const char *line, size_t end, size_t *at, size_t *field,
                             size_t *length)
{
    size_t i = *at;
    while (i < end && is_blank(line[i]))
        ++i;
    /* *at stays put when no field is left; for "a  b" the fields start at 0 and 3. */
    if (i == end)
        return 0;
    *field = i;
    while (i < end && !is_blank(line[i]))
        ++i;
    *length = i - *field;
    *at = i;
    return 1;
}
