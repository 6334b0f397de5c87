/* The one serial port the library holds: opened exclusively in raw mode, read and written one
 * byte at a time, reopened by itself after the line is lost. Everything here tolerates a port
 * that is not open, lost or stuck. */
#ifndef ELEXS_PORT_H
#define ELEXS_PORT_H

#include "mode_string.h"
#include "serial_line.h" /* ELEXS_OPEN_*: reasons beyond errno values that an open can fail for */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens path with the line settings of mode; read_timeout_ms is READBYTE's wait. Gives 0, or
 * an errno value or one of the reasons above; on failure nothing stays open. The caller closes
 * any open port first. */
int elexs_port_open(const struct elexs_mode *mode, const char *path, int read_timeout_ms);

/* After an open: setting (in words, where it came from) says that the port's adapter echoes
 * every byte sent, so each command's echo is taken off the line; NULL: it does not. Closing the
 * port ends it. */
void elexs_port_expect_echo(const char *setting);

/* Releases the port and its lock and ends any reopening of a lost line; with no port open,
 * nothing. */
void elexs_port_close(void);

/* 0..255, or -1: no byte in time, no port, or the line is lost. */
int elexs_port_read(void);

/* Drops stale input, then sends one byte; with no port, a lost line or a stuck one, nothing. */
void elexs_port_write(unsigned char byte);

/* A Start cycle begins: a lost line is looked for again, and a line out of step is drained and
 * brought back in step when the device has caught up. */
void elexs_port_begin_exchange(void);

/* DELAY: pauses for ns nanoseconds; on a line out of step the pause watches the line. */
void elexs_port_pause(int64_t ns);

#ifdef __cplusplus
}
#endif

#endif
