/* The six routines the program calls. Each one traces itself (trace.h) and leaves the port in a
 * state the next call can work with, whatever the argument or the line did. */
#include "elexs.h"

#include "clock.h"
#include "files.h"
#include "mode_string.h"
#include "port.h"
#include "port_names.h"
#include "report.h"
#include "settings.h"
#include "system_words.h"
#include "text.h"
#include "trace.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The operator's side of a failed open, in one line: the device tried, where that mapping came
 * from, what is wrong and how to point the port somewhere else. */
static void report_open_failure(unsigned number, const char *path,
                                const struct elexs_port_origin *origin, int failure)
{
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_show_path(path, shown, sizeof shown);
    char source[ELEXS_ESCAPED_CAPACITY + 32];
    elexs_describe_origin(number, origin, source, sizeof source);

    /* This failure is about the variable's value, not the device, so it is told before the switch
       and without the remapping hint, which would not help: another path would meet the same bad
       value. */
    if (failure == ELEXS_BAD_ECHO_VARIABLE) {
        char variable[32];
        elexs_echo_variable(number, variable, sizeof variable);
        char value[ELEXS_ESCAPED_CAPACITY];
        elexs_escape(getenv(variable), value, sizeof value);
        elexs_report("cannot open COM%u (%s): %s=\"%s\" is neither 1 (the adapter echoes what is "
                     "sent: its echo is taken off the line) nor 0; set it to one of them or unset it",
                     number, shown, variable, value);
        return;
    }

    const char *reason;
    /* The switch takes errno values and the library's own codes together. A new code of the
       library's own needs a case here, since the default hands the number to strerror, which knows
       only the system's errors. */
    switch (failure) {
    case EACCES:
    case EPERM:
        reason = ELEXS_OPEN_REFUSED_REASON;
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        reason = "no such device; check that it is connected";
        break;
    case ELEXS_OPEN_BUSY:
    case EBUSY:
        reason = "the port is busy: another program is using the port; close it and try again";
        break;
    case ELEXS_OPEN_NOT_A_TERMINAL:
    case EISDIR:
        reason = "this is not a serial device (not a terminal)";
        break;
    case ENAMETOOLONG:
        reason = "the device path is too long";
        break;
    case ELEXS_RELATIVE_DEVICE_PATH:
        reason = elexs_ports_line_error_text(ELEXS_PORTS_RELATIVE_PATH);
        break;
    case ELEXS_OPEN_SPEED_REFUSED:
        reason = "the device does not take the requested baud rate";
        break;
    default:
        reason = strerror(failure);
        break;
    }

    char hint[128];
    elexs_remap_hint(number, hint, sizeof hint);
    /* The environment goes before the ports files, so while the variable is set an edit of a file
       would change nothing; the advice then names the variable instead of the hint. */
    if (origin->kind == ELEXS_FROM_ENVIRONMENT)
        elexs_report("cannot open COM%u (%s, from %s): %s; to use another device, set ELEXS_COM%u "
                     "to its %s, or unset it to use the ports files",
                     number, shown, source, reason, number, elexs_device_kind_text);
    else
        elexs_report("cannot open COM%u (%s, %s%s): %s; to use another device: %s",
                     number, shown, origin->kind == ELEXS_FROM_DEFAULT ? "" : "from ", source,
                     reason, hint);
}

/* Opens the port of text; non-zero when it is open, with the read wait in force on it in
 * *read_wait_ms. */
static int16_t open_port(const char *text, int *read_wait_ms)
{
    /* Closing comes before the mode is even parsed, so that every return of 0 below leaves nothing
       open, a refused mode included. */
    elexs_port_close();

    struct elexs_mode mode;
    const enum elexs_mode_error error = elexs_parse_mode(text, &mode);
    if (error != ELEXS_MODE_OK) {
        char shown[ELEXS_ESCAPED_CAPACITY];
        elexs_escape(text, shown, sizeof shown);
        elexs_report("OPENCOM refused the mode \"%s\": %s (expected e.g. COM4:38400,N,8,2)", shown,
                     elexs_mode_error_text(error));
        return 0;
    }

    char path[ELEXS_PATH_CAPACITY];
    struct elexs_port_origin origin;
    const int resolved = elexs_resolve_port(mode.port, path, sizeof path, &origin);
    if (resolved != 0) {
        /* A path too long to copy whole shows its start, which is all the message shows. */
        report_open_failure(mode.port,
                            resolved == ENAMETOOLONG && origin.kind != ELEXS_FROM_ENVIRONMENT
                                ? "(cut)"
                                : path,
                            &origin, resolved);
        return 0;
    }

    *read_wait_ms = elexs_read_timeout_setting();
    const int failure = elexs_port_open(&mode, path, *read_wait_ms);
    if (failure != 0) {
        report_open_failure(mode.port, path, &origin, failure);
        return 0;
    }
    /* The echo is expected only once the port is open. The text says where the setting came from,
       so that a later message about the echo can name what to change. */
    if (origin.echo) {
        char setting[ELEXS_ESCAPED_CAPACITY + 64];
        elexs_describe_echo_setting(mode.port, &origin, setting, sizeof setting);
        elexs_port_expect_echo(setting);
    }
    return 1;
}

int16_t OPENCOM(const char *mode)
{
    /* The start is taken before any work, as the call's log line carries the time it began
       although it is written at the end. The other routines do the same. */
    const int64_t at = elexs_now_ns();
    /* Must come before open_port, so that this call and its events already go to the log chosen
       now. */
    elexs_trace_refresh();
    int read_wait_ms = 0;
    const int result = open_port(mode, &read_wait_ms);
    /* A failed open has no read wait in force, so it logs none. The event has its own, later time
       and is handed over before the call's line, which it follows in the log. */
    if (result != 0) {
        /* A replay of the log needs to know how long a read waited. */
        char wait[16];
        snprintf(wait, sizeof wait, "%d", read_wait_ms);
        elexs_trace(elexs_now_ns(), ELEXS_LOG_WORD(READWAIT), wait, NULL);
    }
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_escape(mode, shown, sizeof shown);
    elexs_trace_call(at, ELEXS_LOG_WORD(OPENCOM), shown, &result);
    return (int16_t)result;
}

void CLOSECOM(void)
{
    const int64_t at = elexs_now_ns();
    elexs_port_close();
    elexs_trace_call(at, ELEXS_LOG_WORD(CLOSECOM), NULL, NULL);
}

void SENDBYTE(int16_t value)
{
    const int64_t at = elexs_now_ns();
    /* Only the low 8 bits go out, while the log keeps the value as passed: 266 sends 10 and is
       logged as 266, and -1 sends 255. */
    elexs_port_write((unsigned char)(value & 0xff));
    char shown[12];
    snprintf(shown, sizeof shown, "%d", value);
    elexs_trace_call(at, ELEXS_LOG_WORD(SENDBYTE), shown, NULL);
}

int16_t READBYTE(void)
{
    const int64_t at = elexs_now_ns();
    /* The result is 0 to 255, or -1 for no byte, so it fits the narrower return type. Passing its
       address below is what gives the line its "-> 37"; the routines without a result pass NULL. */
    const int result = elexs_port_read();
    elexs_trace_call(at, ELEXS_LOG_WORD(READBYTE), NULL, &result);
    return (int16_t)result;
}

void DELAY(double ms)
{
    const int64_t at = elexs_now_ns();
    /* A length that is refused becomes 0, yet the port is still told of the pause and the log
       still shows the argument: DELAY(200) gives 200000000 ns, DELAY(-5) gives 0 and is logged as
       -5. */
    elexs_port_pause(elexs_pause_length_ns(ms));
    char shown[32];
    /* %g keeps six significant digits, so 1234.5678 is logged as 1234.57 though the pause uses the
       full value. */
    snprintf(shown, sizeof shown, "%g", ms);
    elexs_trace_call(at, ELEXS_LOG_WORD(DELAY), shown, NULL);
}

void TIMEINIT(void)
{
    const int64_t at = elexs_now_ns();
    /* This can hold the caller while a line out of step is drained, so the logged time is when the
       exchange was asked for, not when the line became ready. */
    elexs_port_begin_exchange();
    elexs_trace_call(at, ELEXS_LOG_WORD(TIMEINIT), NULL, NULL);
}
