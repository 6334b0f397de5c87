/* The line log's writer, for every system: the lines, their format, when a CLOCK line comes,
 * the events held behind their call; the file beneath it is files.h's. */
#include "trace.h"

#include "clock.h"
#include "files.h"
#include "record.h"
#include "report.h"
#include "settings.h"
#include "text.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum {
    LINE_CAPACITY = 64 + ELEXS_ESCAPED_CAPACITY,
    /* Events of one call: a few at most (stale input, a loss, a return); more than this many
     * are written as they come, ahead of their call's line, rather than lost. */
    HELD_EVENTS = 8
};

#define CLOCK_AGAIN_NS ((int64_t)60 * 1000000000)

static elexs_file trace_fd = ELEXS_NO_FILE;
static int trace_is_pipe = 0;
static int looked = 0;
/* The file named by ELEXS_TRACE when it was last looked at, opened or not: a file that cannot
 * be opened is warned about once, not at every call. */
static char trace_path[ELEXS_PATH_CAPACITY];

/* The file being written wants a CLOCK line before its next line. */
static int clock_due = 1;
static int64_t last_line_ns;

static struct {
    int64_t at_ns;
    char text[LINE_CAPACITY];
    size_t length;
} held[HELD_EVENTS];
static unsigned held_count;

static void stop_tracing(void)
{
    if (trace_fd != ELEXS_NO_FILE)
        elexs_file_close(trace_fd);
    trace_fd = ELEXS_NO_FILE;
    trace_is_pipe = 0;
    trace_path[0] = '\0';
}

static void open_trace_file(const char *path)
{
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_escape(path, shown, sizeof shown);
    if (strlen(path) >= sizeof trace_path) {
        elexs_report("cannot write the trace file %s: the path is too long; tracing is off", shown);
        return;
    }
    memcpy(trace_path, path, strlen(path) + 1);
    char why[256];
    if (elexs_refused_file_name(path, why, sizeof why)) {
        elexs_report("cannot write the trace file %s: %s; tracing is off", shown, why);
        return;
    }
    const int failure = elexs_log_open(path, &trace_fd, &trace_is_pipe);
    if (failure != 0) {
        trace_fd = ELEXS_NO_FILE;
        elexs_report("cannot write the trace file %s: %s; tracing is off", shown, strerror(failure));
        return;
    }
    clock_due = 1;
}

void elexs_trace_refresh(void)
{
    looked = 1;
    const char *path = getenv("ELEXS_TRACE");
    if (path != NULL && *path != '\0') {
        elexs_record_stop();
        if (strcmp(path, trace_path) != 0) {
            stop_tracing();
            open_trace_file(path);
        }
        return;
    }
    stop_tracing();
    struct elexs_record_config config;
    elexs_read_record_config(&config);
    elexs_record_follow(&config);
}

/* A trace into a pipe whose reader has gone (ELEXS_TRACE=/dev/stderr under `| less`, quit)
 * would raise SIGPIPE and end the program. */
static void write_to_pipe(const char *line, size_t length)
{
    const struct elexs_piece whole = {line, length};
    elexs_file_write(trace_fd, 1, &whole, 1);
}

/* One line, one write(): with O_APPEND, lines of two processes sharing a file stay whole. A full
 * disk loses log lines, never the caller's call. */
static void put_line(const char *line, size_t length)
{
    if (trace_fd != ELEXS_NO_FILE && trace_is_pipe) {
        write_to_pipe(line, length);
    } else if (trace_fd != ELEXS_NO_FILE) {
        const struct elexs_piece whole = {line, length};
        elexs_file_write(trace_fd, 0, &whole, 1);
    } else {
        elexs_record_write(line, length);
    }
}

static int stamp(char *line, size_t capacity, int64_t at_ns)
{
    return snprintf(line, capacity, "%lld.%06lld ", (long long)(at_ns / 1000000000),
                    (long long)(at_ns % 1000000000 / 1000));
}

/* "<seconds> CLOCK 2026-12-19T10:32:00.123+01:00": the wall clock at the monotonic instant
 * at_ns, in local time with its offset, so that a reader can put a date on every line. */
static void put_clock_line(int64_t at_ns)
{
    const int64_t behind = elexs_now_ns() - at_ns;
    int64_t wall_ns = elexs_wall_now_ns() - (behind > 0 ? behind : 0);
    const time_t seconds = (time_t)(wall_ns / 1000000000);
    struct tm local;
    long offset;
    if (elexs_local_time(seconds, &local, &offset) != 0)
        return;
    const long offset_minutes = (offset < 0 ? -offset : offset) / 60;

    char line[LINE_CAPACITY];
    int length = stamp(line, sizeof line, at_ns);
    length += (int)strftime(line + length, sizeof line - (size_t)length, "CLOCK %Y-%m-%dT%H:%M:%S",
                            &local);
    length += snprintf(line + length, sizeof line - (size_t)length, ".%03d%c%02ld:%02ld\n",
                       (int)(wall_ns % 1000000000 / 1000000), offset < 0 ? '-' : '+',
                       offset_minutes / 60, offset_minutes % 60);
    if (length > 0 && (size_t)length < sizeof line)
        put_line(line, (size_t)length);
}

static int logging(void)
{
    return trace_fd != ELEXS_NO_FILE || elexs_record_active();
}

/* A line for the file being written, with the clock line that is due before it. */
static void emit(int64_t at_ns, const char *line, size_t length)
{
    if (trace_fd == ELEXS_NO_FILE) {
        const int begun = elexs_record_prepare(length);
        if (begun < 0)
            return;
        if (begun > 0)
            clock_due = 1;
    }
    if (clock_due || at_ns - last_line_ns >= CLOCK_AGAIN_NS)
        put_clock_line(at_ns);
    clock_due = 0;
    last_line_ns = at_ns;
    put_line(line, length);
}

/* The line's text, cut to fit capacity (a cut line still ends in '\n'); its length, or 0. */
static size_t format_line(char *line, size_t capacity, int64_t at_ns, const char *routine,
                          const char *argument, const int *result)
{
    char result_text[16] = "";
    if (result != NULL)
        snprintf(result_text, sizeof result_text, " -> %d", *result);
    int length = stamp(line, capacity, at_ns);
    if (length < 0)
        return 0;
    length += snprintf(line + length, capacity - (size_t)length, "%s%s%s%s\n", routine,
                       argument != NULL ? " " : "", argument != NULL ? argument : "", result_text);
    if (length < 0)
        return 0;
    if ((size_t)length >= capacity) {
        length = (int)capacity - 1;
        line[length - 1] = '\n';
    }
    return (size_t)length;
}

static void put_held_events(void)
{
    for (unsigned i = 0; i < held_count; ++i)
        emit(held[i].at_ns, held[i].text, held[i].length);
    held_count = 0;
}

void elexs_trace_call(int64_t at_ns, const char *routine, const char *argument, const int *result)
{
    if (!looked)
        elexs_trace_refresh();
    if (!logging()) {
        held_count = 0;
        return;
    }
    char line[LINE_CAPACITY];
    const size_t length = format_line(line, sizeof line, at_ns, routine, argument, result);
    if (length > 0)
        emit(at_ns, line, length);
    put_held_events();
}

void elexs_trace(int64_t at_ns, const char *routine, const char *argument, const int *result)
{
    if (!looked)
        elexs_trace_refresh();
    if (!logging())
        return;
    if (held_count == HELD_EVENTS)
        put_held_events();
    const size_t length = format_line(held[held_count].text, sizeof held[held_count].text, at_ns,
                                      routine, argument, result);
    if (length == 0)
        return;
    held[held_count].at_ns = at_ns;
    held[held_count].length = length;
    ++held_count;
}
