/* ELEXS, the serial-link library: one serial port at a time, kept inside the library, driven
 * through six plain C routines that a program loads by name at run time. Any build that keeps
 * what this header says can be dropped in its place.
 *
 * PORT NAMES. A mode string names a port, COM1 to COM255. COMn stands for a device path, looked
 * up afresh at every OPENCOM, the first of these that has it:
 *   1. ELEXS_COM<n> in the environment (an empty value counts as unset);
 *   2. the user's ports file, $XDG_CONFIG_HOME/elexs/ports (~/.config/elexs/ports when
 *      XDG_CONFIG_HOME is unset);
 *   3. the system's ports file, /etc/elexs/ports;
 *   4. /dev/ttyS<n-1>.
 * A ports file holds one mapping a line, "COM<n> <absolute path>", separated by blanks; '#'
 * starts a comment anywhere on a line; blank lines count for nothing. A bad line is told on
 * standard error as "<file>:<line>: ..." and skipped, the rest used; a missing file counts for
 * nothing; an unreadable one is told once. The library only ever reads these files; velorin-ports
 * lists the machine's serial devices and writes them.
 *
 * OPENING. The device is opened non-blocking, without becoming the controlling terminal, and
 * held exclusively: an advisory flock() keeps every other program off (root included), and
 * TIOCEXCL makes the kernel refuse other non-root openers. The line is set raw (no echo, no
 * canonical input, no character translation, no XON/XOFF or RTS/CTS flow control), CLOCAL |
 * CREAD, with the mode's speed, parity, data and stop bits; a speed the adapter does not take
 * fails the open. Input waiting from before is flushed. An OPENCOM while a port is open closes
 * that port first. A failed open is told in one line on standard error: the port, the path
 * tried, where that mapping came from, the reason in words and how to point the port elsewhere.
 *
 * READING. READBYTE waits for one byte up to ELEXS_READ_TIMEOUT_MS (1 to 60000, default 100).
 * Once a read has waited that long in vain the device is taken to be silent, and the reads after
 * it wait only a tenth of that (at least 1 ms) until a byte comes again or TIMEINIT opens the
 * next Start cycle: a whole Start cycle against a silent device (43 reads, a pause of 200 ms)
 * thus ends in about 0.7 s, while a device that answers within the timeout is never cut off.
 *
 * STALE INPUT. The device only ever answers a command, so whatever waits in the input when
 * SENDBYTE is about to send is not an answer to it (a late answer, a byte sent twice, noise): it
 * is dropped first, and the line log says how many bytes. A late, lost or extra byte thus spoils
 * at most the exchange it happened in, never a later one.
 *
 * A LOST LINE. A hangup, an I/O error or a vanished device node (the cable pulled, the device
 * powered off) loses the line: the descriptor and its lock are let go, one line on standard
 * error says so, READBYTE gives -1 at once and SENDBYTE does nothing. Every 200 ms at most, a
 * call (READBYTE, SENDBYTE, TIMEINIT) tries the same path with the same mode again, holding its
 * caller no more than a non-blocking open takes. When the device is back behind that path (a
 * udev symlink or a /dev/serial/by-id name may point at a new node) the line is reopened as it
 * was first opened, held exclusively again, its input flushed, and one line says it is back. A
 * device that another program took meanwhile is refused like any busy open and tried again.
 * CLOSECOM ends the retrying.
 *
 * A STUCK LINE. A byte that finds no room in the output for 50 ms (a far end that takes nothing)
 * marks the line stuck, told once: later writes try once and return at once, until a byte goes
 * out again (told once too) or the port is closed.
 *
 * THE LINE LOG. ELEXS_TRACE=<file> appends one line per call, looked at again at every OPENCOM:
 *   <seconds> <ROUTINE>[ <argument>][ -> <result>]
 * seconds on the monotonic clock with six decimals, e.g. "12.000103 OPENCOM COM4:38400,N,8,2
 * -> 1", "12.000200 SENDBYTE 1", "12.000300 DELAY 200", "12.200400 READBYTE -> 37" (-1: no
 * byte), "12.200500 TIMEINIT", "13.000000 CLOSECOM". Outside input is escaped (\xNN), so every
 * line keeps its fields. Events have lines of their own: "STALE <count>" (stale bytes dropped
 * before a send), "LOST COM<n>", "BACK COM<n>", "STUCK COM<n>", "UNSTUCK COM<n>";
 * "READWAIT <ms>" after an OPENCOM that opened its port: the read wait in force on it; and
 * "CLOCK <local time>", e.g. "12.000000 CLOCK 2026-12-19T10:32:00.123+01:00" (ISO 8601 with
 * milliseconds and the UTC offset): the wall clock at that line's seconds, as the first line
 * of every file opened and again before the first line written 60 s or more after the line
 * before it, so that a reader can date every line, across a change of the clock too.
 * Lines are in time order: a call's line carries the call's start and is written when it ends;
 * the events that happened during the call follow it, each with its own time (a reader
 * attaches an event to the call line before it). One write() per line; a full disk or a
 * closed pipe loses log lines, never a call.
 *
 * THE RECORD. Without ELEXS_TRACE, the line log can be kept on request, in the same format, in
 * a bounded folder of files: the record. Its setting is a file, looked at again at every
 * OPENCOM like the ports files: the user's $XDG_CONFIG_HOME/elexs/record (~/.config/elexs/record)
 * first, then the system's /etc/elexs/record. Lines "<key> <value>", '#' starts a comment,
 * blank lines count for nothing:
 *   record on|off              the user's line wins; with neither, the record is off
 *   folder <absolute path>     the user's file only; else $XDG_STATE_HOME/elexs
 *                              (~/.local/state/elexs)
 *   limit <number>[K|M|G]      bytes, binary units, 64K to 1024G; the user's, else the
 *                              system's, else 1G (about 80 hours of automatic polling)
 * A bad line is told once as "<file>:<line>: ..." and skipped. ELEXS_TRACE, when set, wins: one
 * file, no bound, no record. ELEXS_SYSTEM_DIR_FOR_TESTS, for the tests (ignored in a
 * set-user-ID program), names a folder that stands for /etc/elexs.
 * The folder is made 0700 when missing; it must belong to the user and is opened without
 * following a link. Each run of the program writes its own files,
 * record-<UTC yyyymmddTHHMMSSZ>-<pid>-<part>.log (the part in 3 digits; names sort oldest
 * first), each created new, 0600, never through a link; each begins with a CLOCK line. A part
 * holds about a tenth of the limit; when a new one begins, the oldest record files of the folder
 * (of any run, never the one being written) are removed while the folder's record files together
 * would pass the limit. A folder that cannot be used, or lines that cannot be written (a full
 * disk), are told once on standard error: record lines are lost, never a call.
 *
 * ENVIRONMENT AND FILES, all of them: ELEXS_COM<n>, ELEXS_READ_TIMEOUT_MS (a bad value falls
 * back to 100 with one warning), ELEXS_TRACE, XDG_CONFIG_HOME, XDG_STATE_HOME and HOME (for the
 * user's files and the record's folder), ELEXS_SYSTEM_DIR_FOR_TESTS,
 * $XDG_CONFIG_HOME/elexs/ports, $XDG_CONFIG_HOME/elexs/record, /etc/elexs/ports,
 * /etc/elexs/record, the record's folder. Messages on standard error begin
 * "ELEXS: " and are one line each.
 *
 * Every routine runs on the caller's thread, to its end, and tolerates any argument and any
 * state of the line. */
#ifndef ELEXS_H
#define ELEXS_H

#include <stdint.h>

#if defined(_WIN32)
#define ELEXS_API __declspec(dllexport)
#else
#define ELEXS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the port of mode, "COM<n>:<baud>,<parity N|E|O>,<data bits 5-8>,<stop bits 1|2>",
 * strictly so written (capitals, no spaces). Non-zero: open; 0: nothing is open. */
ELEXS_API int16_t OPENCOM(const char *mode);
/* Releases the port and its lock; ends the retrying of a lost line. With no port, nothing. */
ELEXS_API void CLOSECOM(void);
/* Drops stale input, then sends the low 8 bits of value, retrying on EINTR and EAGAIN within
 * the stuck-line bound. With no port, a lost or a stuck line, nothing goes out. */
ELEXS_API void SENDBYTE(int16_t value);
/* The next byte, 0..255, or -1: no byte in time, no port open, or the line is lost. */
ELEXS_API int16_t READBYTE(void);
/* Pauses for ms milliseconds on the monotonic clock, signals notwithstanding; zero, negative,
 * NaN, infinite or over an hour: no pause. */
ELEXS_API void DELAY(double ms);
/* Opens a Start cycle: a lost line is tried again, and the next read waits the full timeout. */
ELEXS_API void TIMEINIT(void);

#ifdef __cplusplus
}
#endif

#endif
