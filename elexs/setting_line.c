/*
 * Splits a setting line without copying it: fields come back as offsets into the line, and the
 * cursor *at moves past each one so that the next call goes on from there. Callers find the
 * comment first and pass its start as end, which keeps it out of the fields.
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
        const unsigned char c = (unsigned char)line[i];
        /* Compared as unsigned, or bytes of UTF-8 text from 0x80 up would count as below 0x20
           where char is signed. */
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
    if (i == end)
        return 0;
    *field = i;
    while (i < end && !is_blank(line[i]))
        ++i;
    *length = i - *field;
    *at = i;
    return 1;
}

static size_t skip_blanks(const char *line, size_t end, size_t at)
{
    while (at < end && is_blank(line[at]))
        ++at;
    return at;
}

/* *at must stand on the opening quote. In folder "/a b" the quotes are at 7 and 12, so the value
   starts at 8 with length 4 and *at becomes 13. */
static int quoted_value(const char *line, size_t end, size_t *at, size_t *value, size_t *length)
{
    const size_t opening = *at;
    const char *closing = memchr(line + opening + 1, '"', end - opening - 1);
    if (closing == NULL)
        return -1;
    *value = opening + 1;
    *length = (size_t)(closing - line) - *value;
    *at = (size_t)(closing - line) + 1;
    return 1;
}

int elexs_setting_next_value(const char *line, size_t end, size_t *at, size_t *value,
                             size_t *length)
{
    const size_t i = skip_blanks(line, end, *at);
    if (i == end)
        return 0;
    /* A quote matters only as the value's first byte; later in a word it is an ordinary character. */
    if (line[i] != '"')
        return elexs_setting_next_field(line, end, at, value, length);
    *at = i;
    return quoted_value(line, end, at, value, length);
}

int elexs_setting_rest_value(const char *line, size_t end, size_t *at, size_t *value,
                             size_t *length)
{
    const size_t i = skip_blanks(line, end, *at);
    if (i == end)
        return 0;
    if (line[i] == '"') {
        *at = i;
        return quoted_value(line, end, at, value, length);
    }
    size_t last = end;
    /* Needs no lower bound: line[i] is not blank, so the loop stops there at the latest. */
    while (is_blank(line[last - 1]))
        --last;
    *value = i;
    *length = last - i;
    *at = end;
    return 1;
}
