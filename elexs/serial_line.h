/* The serial line beneath the library's rules (port.c): what each system does to open a port by
 * name exclusively, read and write it without waiting, wait for it within a deadline, and tell
 * the device behind a name. One implementation per system, in posix/ and windows/; the rules
 * above it are written once and never see a descriptor or a handle.
 *
 * Waits take a deadline on elexs_now_ns()'s clock. A reason is a text in words for the
 * technician's message ("the device hung up or was unplugged"), owned by the layer. */
#ifndef ELEXS_SERIAL_LINE_H
#define ELEXS_SERIAL_LINE_H

#include "device_identity.h" /* the system's struct elexs_device_identity */
#include "mode_string.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A descriptor on POSIX, a HANDLE on Windows; ELEXS_NO_LINE when none is open. */
typedef intptr_t elexs_line;
#define ELEXS_NO_LINE ((elexs_line)-1)

enum {
    ELEXS_OPEN_NOT_A_TERMINAL = -1,
    ELEXS_OPEN_BUSY = -2,
    ELEXS_OPEN_SPEED_REFUSED = -3
};

/* Opens the device that path names, held by this program alone, in raw mode with the mode's
 * speed, parity, data and stop bits, no flow control, the speed read back, waiting input
 * dropped. 0 and *line, or an errno value or ELEXS_OPEN_*; on failure nothing stays open. */
int elexs_line_open(const char *path, const struct elexs_mode *mode, elexs_line *line);

/* Lets the device go (and its exclusive hold). */
void elexs_line_close(elexs_line line);

/* Takes up to capacity bytes of what waits, without waiting: their count; 0 when nothing waits
 * now; -1 when the line is lost, with *reason. */
long elexs_line_take(elexs_line line, unsigned char *buffer, size_t capacity, const char **reason);

/* Puts one byte into the output without waiting: 1 when it went, 0 when there is no room now,
 * -1 when the line is lost, with *reason. */
int elexs_line_put(elexs_line line, unsigned char byte, const char **reason);

enum elexs_line_wait {
    ELEXS_LINE_TIME_UP = 0, /* the deadline came, or the wait was cut short: look again */
    ELEXS_LINE_READY,       /* input waits (output: there is room) */
    ELEXS_LINE_HUNG_UP,     /* the line hung up or gave an error with nothing to read: *reason */
    ELEXS_LINE_FAILED       /* the wait itself failed: *reason */
};

/* Waits until input waits, the line hangs up or deadline_ns. */
enum elexs_line_wait elexs_line_wait_input(elexs_line line, int64_t deadline_ns, const char **reason);

/* Waits until the output has room, the line hangs up or deadline_ns. */
enum elexs_line_wait elexs_line_wait_output(elexs_line line, int64_t deadline_ns, const char **reason);

/* What the device behind path, opened as line, is: 0, or an errno value. */
int elexs_line_identify(const char *path, elexs_line line, struct elexs_device_identity *identity);

/* Whether path leads to identity's device now, without opening it: 1 the same, 0 not (why, in
 * words), -1 nothing there yet. */
int elexs_line_same_device(const struct elexs_device_identity *identity, const char *path, char *why,
                           size_t why_capacity);

/* Whether the device opened, identified as opened, is identity's. */
int elexs_line_identity_matches(const struct elexs_device_identity *identity,
                                const struct elexs_device_identity *opened);

#ifdef __cplusplus
}
#endif

#endif
