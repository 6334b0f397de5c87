/*
 * Escapes outside bytes for one-line messages and builds paths, both into fixed buffers: escaped
 * text that lacks room is cut, a path is emptied.
 */
#include "text.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static size_t append(char *out, size_t length, size_t capacity, const char *piece, size_t n)
{
    /* Equality is refused to keep a byte for the terminating zero. A piece goes in whole or not at
       all, so an escape such as \x0a is never split. */
    if (length + n >= capacity)
        return length;
    memcpy(out + length, piece, n);
    return length + n;
}

size_t elexs_escape(const char *in, char *out, size_t capacity)
{
    static const char hex[] = "0123456789abcdef";
    if (capacity == 0)
        return 0;
    size_t length = 0;
    if (in == NULL) {
        length = append(out, length, capacity, "(null)", 6);
        out[length] = '\0';
        return length;
    }
    size_t i = 0;
    for (; in[i] != '\0' && i < ELEXS_ESCAPE_INPUT_LIMIT; ++i) {
        const unsigned char c = (unsigned char)in[i];
        char piece[4];
        size_t n;
        if (c == '\\') {
            piece[0] = '\\';
            piece[1] = '\\';
            n = 2;
        } else if (c > ' ' && c < 0x7f) {
            piece[0] = (char)c;
            n = 1;
        } else {
            piece[0] = '\\';
            piece[1] = 'x';
            piece[2] = hex[c >> 4];
            piece[3] = hex[c & 0xf];
            n = 4;
        }
        const size_t before = length;
        length = append(out, length, capacity, piece, n);
        /* Pieces are never empty, so an unchanged length means no room. */
        if (length == before)
            break;
    }
    /* Input is left over. A buffer of ELEXS_ESCAPED_CAPACITY has room for the dots: 128 * 4 + 3 +
       the zero = 516. */
    if (in[i] != '\0')
        length = append(out, length, capacity, "...", 3);
    out[length] = '\0';
    return length;
}

void elexs_put_path(char *path, size_t capacity, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int needed = vsnprintf(path, capacity, format, arguments);
    va_end(arguments);
    /* needed leaves out the zero, so 4095 fits a capacity of 4096 and 4096 does not. */
    if ((needed < 0 || (size_t)needed >= capacity) && capacity > 0)
        path[0] = '\0';
}
