/* The mode string that OPENCOM takes: "COM<n>:<baud>,<parity>,<data bits>,<stop bits>".
 *
 * The parser is strict on purpose, so that a typing slip in a configuration shows up as a refused
 * open rather than as a port running at a speed nobody asked for:
 *   - the port's name (port_name.h): "COM" in capitals, then 1..255, no leading zero;
 *   - ':' then a baud rate that the serial driver has a speed constant for, no leading zero;
 *   - ',' then the parity letter N, E or O, in capitals only;
 *   - ',' then the data bits 5..8, ',' then the stop bits 1 or 2;
 *   - nothing after that: no spaces anywhere, no trailing text, no line end.
 * Pure function of its input: no allocation, no global state. */
#ifndef ELEXS_MODE_STRING_H
#define ELEXS_MODE_STRING_H

#include "line_speed.h" /* the system's elexs_speed */
#include "port_name.h"

#ifdef __cplusplus
extern "C" {
#endif

struct elexs_mode {
    unsigned port;       /* n of COMn, 1..255 */
    unsigned long baud;  /* as written, e.g. 38400 */
    elexs_speed speed;   /* the system's value for it, e.g. termios' B38400 */
    char parity;         /* 'N', 'E' or 'O' */
    unsigned data_bits;  /* 5..8 */
    unsigned stop_bits;  /* 1 or 2 */
};

enum elexs_mode_error {
    ELEXS_MODE_OK = 0,
    ELEXS_MODE_EMPTY,
    ELEXS_MODE_BAD_PORT,
    ELEXS_MODE_BAD_BAUD,
    ELEXS_MODE_BAD_PARITY,
    ELEXS_MODE_BAD_DATA_BITS,
    ELEXS_MODE_BAD_STOP_BITS,
    ELEXS_MODE_TRAILING_TEXT
};

/* Fills *mode only when the whole text is valid. text may be NULL. */
enum elexs_mode_error elexs_parse_mode(const char *text, struct elexs_mode *mode);

/* The reason in words, for the operator's message. */
const char *elexs_mode_error_text(enum elexs_mode_error error);

/* The system's value for a baud rate (line_speed.h), or ELEXS_NO_SPEED when it has none. */
elexs_speed elexs_speed_for_baud(unsigned long baud);

/* The baud rate of a system's value, or 0 for ELEXS_NO_SPEED and unknown values. */
unsigned long elexs_baud_for_speed(elexs_speed speed);

#ifdef __cplusplus
}
#endif

#endif
