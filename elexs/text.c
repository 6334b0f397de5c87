/*
 * Turns text from outside into something a message can carry, and builds paths that are whole or
 * empty. The two display functions walk their input, turn what may not be shown into \xNN, and add
 * each piece through one bounded helper that keeps a byte free for the terminating zero. A setting
 * decides whether paths keep their blanks, backslashes and UTF-8 letters or go through the
 * stricter escaping.
 */
#include "text.h"

#include "setting_words.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Adds the piece whole or not at all, so an escape is never cut in half. With capacity 8 and
   length 4, a piece of 3 fits, but one of 4 is refused, as the zero would have no place. */
static size_t append(char *out, size_t length, size_t capacity, const char *piece, size_t n)
{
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
        /* An unchanged length means the piece did not fit. Going on would let a shorter later
           piece in and leave a hole in the text. */
        if (length == before)
            break;
    }
    /* With ELEXS_ESCAPED_CAPACITY, 128 bytes of four characters each make 512, and the dots reach
       515 of 516. */
    if (in[i] != '\0')
        length = append(out, length, capacity, "...", 3);
    out[length] = '\0';
    return length;
}

/* The length of the UTF-8 letter at in that a message can show as it is: none for a C1 control
 * (U+0080 to U+009F), which a terminal acts on, or for a byte that begins no whole letter. */
static size_t shown_letter(const unsigned char *in)
{
    size_t length = in[0] >= 0xf0 && in[0] <= 0xf4 ? 4 : in[0] >= 0xe0 ? 3 : in[0] >= 0xc2 ? 2 : 0;
    /* The second byte rules out longer spellings of a shorter letter, surrogates (ED A0 and up)
       and values above U+10FFFF. */
    if (length == 0 || (in[0] == 0xc2 && in[1] < 0xa0) || (in[0] == 0xe0 && in[1] < 0xa0)
        || (in[0] == 0xed && in[1] >= 0xa0) || (in[0] == 0xf0 && in[1] < 0x90)
        || (in[0] == 0xf4 && in[1] >= 0x90))
        return 0;
    /* The terminating zero is below 0x80, so a letter cut off by the string's end stops here. */
    for (size_t i = 1; i < length; ++i) {
        if (in[i] < 0x80 || in[i] > 0xbf)
            return 0;
    }
    return length;
}

size_t elexs_show_path(const char *in, char *out, size_t capacity)
{
    static const char hex[] = "0123456789abcdef";
    if (!elexs_paths_shown_as_typed || in == NULL)
        return elexs_escape(in, out, capacity);
    if (capacity == 0)
        return 0;
    size_t length = 0;
    size_t i = 0;
    while (in[i] != '\0' && i < ELEXS_ESCAPE_INPUT_LIMIT) {
        const unsigned char *at = (const unsigned char *)in + i;
        size_t n = at[0] >= 0x20 && at[0] < 0x7f ? 1 : at[0] >= 0x80 ? shown_letter(at) : 0;
        const size_t before = length;
        if (n > 0) {
            length = append(out, length, capacity, in + i, n);
        } else {
            const char piece[4] = {'\\', 'x', hex[at[0] >> 4], hex[at[0] & 0xf]};
            length = append(out, length, capacity, piece, 4);
            n = 1;
        }
        if (length == before)
            break;
        i += n;
    }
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
    /* vsnprintf gives the length the whole text needs, so a value equal to capacity already means
       a cut. */
    if ((needed < 0 || (size_t)needed >= capacity) && capacity > 0)
        path[0] = '\0';
}
