/* Whether a COM port can be opened now, told the one way Windows tells it: an open with no
 * sharing, as the serial-link library's, closed at once. Another program's open port refuses it
 * (ERROR_ACCESS_DENIED). The open can raise the port's DTR and RTS for that moment, as any
 * program's open does. */
#ifndef VELORIN_PORTS_PORT_OPEN_H
#define VELORIN_PORTS_PORT_OPEN_H

#include <stddef.h>

enum port_open_result { PORT_FREE, PORT_IN_USE, PORT_ABSENT, PORT_UNOPENABLE };

/* why: Windows' words for an UNOPENABLE port's error. */
enum port_open_result try_port_open(unsigned number, char *why, size_t capacity);

/* The words for what try_port_open found: "free", "in use by another program", ... */
void describe_port_open(enum port_open_result result, const char *why, char *text, size_t capacity);

#endif
