/*
 * Checks a mode string from left to right with one cursor, each field together with the separator
 * behind it, and gives the error of the first field that fails. Values are gathered in locals and
 * copied out at the end. A second function turns the error into words for a message.
 */
#include "mode_string.h"

#include <stddef.h>
#include <string.h>

/* A decimal number of at most max_digits digits with no leading zero. Stops at the first
 * non-digit; gives 0 (never a valid value here) when there is no such number. The digit limit
 * keeps the value far from overflow whatever the input. */
static unsigned long read_number(const char **cursor, int max_digits)
{
    const char *p = *cursor;
    if (*p < '1' || *p > '9')
        return 0;
    unsigned long value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        /* With a limit of 7, 12345678 gives 0 at its eighth digit, and the caller's cursor stays
           where it was. */
        if (++digits > max_digits)
            return 0;
        value = value * 10 + (unsigned long)(*p - '0');
        ++p;
    }
    *cursor = p;
    return value;
}

enum elexs_mode_error elexs_parse_mode(const char *text, struct elexs_mode *mode)
{
    if (text == NULL || *text == '\0')
        return ELEXS_MODE_EMPTY;

    const char *colon = strchr(text, ':');
    /* Without a colon the port counts as 0, so COM4 alone is refused as a bad port before colon is
       used below. */
    const unsigned port =
        colon == NULL ? 0 : elexs_port_name_number(text, (size_t)(colon - text));
    if (port == 0)
        return ELEXS_MODE_BAD_PORT;
    const char *p = colon + 1;

    const unsigned long baud = read_number(&p, 7);
    const elexs_speed speed = baud == 0 ? ELEXS_NO_SPEED : elexs_speed_for_baud(baud);
    if (speed == ELEXS_NO_SPEED || *p != ',')
        return ELEXS_MODE_BAD_BAUD;
    ++p;

    const char parity = *p;
    /* p[1] is read only once *p is known to be a parity letter, so at most it meets the
       terminator. */
    if ((parity != 'N' && parity != 'E' && parity != 'O') || p[1] != ',')
        return ELEXS_MODE_BAD_PARITY;
    p += 2;

    if (*p < '5' || *p > '8' || p[1] != ',')
        return ELEXS_MODE_BAD_DATA_BITS;
    const unsigned data_bits = (unsigned)(*p - '0');
    p += 2;

    if (*p != '1' && *p != '2')
        return ELEXS_MODE_BAD_STOP_BITS;
    const unsigned stop_bits = (unsigned)(*p - '0');
    ++p;
    /* A second digit, as in 8,12, is reported as wrong stop bits, not as trailing text. */
    if (*p >= '0' && *p <= '9')
        return ELEXS_MODE_BAD_STOP_BITS;
    if (*p != '\0')
        return ELEXS_MODE_TRAILING_TEXT;

    mode->port = port;
    mode->baud = baud;
    mode->speed = speed;
    mode->parity = parity;
    mode->data_bits = data_bits;
    mode->stop_bits = stop_bits;
    return ELEXS_MODE_OK;
}

const char *elexs_mode_error_text(enum elexs_mode_error error)
{
    switch (error) {
    case ELEXS_MODE_OK:
        return "valid";
    case ELEXS_MODE_EMPTY:
        return "it is empty";
    case ELEXS_MODE_BAD_PORT:
        return "it must begin with COM and a port number from 1 to 255, then a colon";
    case ELEXS_MODE_BAD_BAUD:
        return "the baud rate is not one the serial port supports";
    case ELEXS_MODE_BAD_PARITY:
        return "the parity must be N, E or O";
    case ELEXS_MODE_BAD_DATA_BITS:
        return "the data bits must be 5, 6, 7 or 8";
    case ELEXS_MODE_BAD_STOP_BITS:
        return "the stop bits must be 1 or 2";
    case ELEXS_MODE_TRAILING_TEXT:
        return "there is text after the stop bits";
    }
    /* Reached only by a value outside the enum. */
    return "it is not a mode string";
}
