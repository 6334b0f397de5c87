/* The line log's writer, for every system: the lines, their format, when a CLOCK line comes,
 * the lines lost, the events held behind their call; the file beneath it is files.h's. */
#include "trace.h"

#include "clock.h"
#include "deadline.h"
#include "files.h"
#include "record.h"
#include "report.h"
#include "settings.h"
#include "text.h"
#include "wall_clock.h"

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

/* A CLOCK line at least this often, so that a reader never dates a line by an old one... */
#define CLOCK_AGAIN_NS (60 * ELEXS_NS_PER_SECOND)
/* ...and at once when the wall clock has moved against the monotonic clock by more than this
 * since the last one (the time set by hand or stepped by a time service). A time service that
 * slews moves it by at most 0.5 ms a second, 30 ms between two CLOCK lines: never a jump. */
#define CLOCK_JUMP_NS (ELEXS_NS_PER_SECOND / 10)
/* Room for a LOSTLINES line besides its line and the CLOCK line before it. */
#define LOST_LINE_ROOM 48

static elexs_file trace_fd = ELEXS_NO_FILE;
static int trace_is_pipe = 0;
static int looked = 0;
/* The file named by ELEXS_TRACE when it was last looked at, opened or not: a file that cannot
 * be opened is warned about once, not at every call. */
static char trace_path[ELEXS_PATH_CAPACITY];

/* The file being written wants a CLOCK line before its next line. */
static int clock_due = 1;
/* What the last CLOCK line written said: its seconds, the wall clock's distance from the
 * monotonic clock then, and the UTC offset. */
static int64_t clock_at_ns;
static int64_t clock_wall_ahead_ns;
static long clock_offset;
/* When the time zone was last looked at again (tzset): a zone changed by the administrator
 * is seen within a second, at the cost of one look a second rather than one a line. */
static int64_t zone_looked_ns;
static int zone_looked;

/* Lines of calls and events that could not be written (a full disk, a file size limit, a pipe
 * nobody empties) since the last one that was: told by a LOSTLINES line before the next line
 * that goes out, so that a reader never joins the lines on both sides of the gap. */
static uint64_t lines_lost;
/* The trace file ends in part of a line that did not go out whole. */
static int trace_line_open;

static struct {
    int64_t at_ns;
    char text[LINE_CAPACITY];
    size_t length;
} held[HELD_EVENTS];
static unsigned held_count;

static void stop_tracing(void)
{
    if (trace_fd != ELEXS_NO_FILE) {
        elexs_file_close(trace_fd);
        lines_lost = 0; /* of that file; the record is another log */
    }
    trace_fd = ELEXS_NO_FILE;
    trace_is_pipe = 0;
    trace_path[0] = '\0';
}

static void open_trace_file(const char *path)
{
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_show_path(path, shown, sizeof shown);
    if (strlen(path) >= sizeof trace_path) {
        elexs_report("cannot write the line log %s: the path is too long; the line log is off", shown);
        return;
    }
    memcpy(trace_path, path, strlen(path) + 1);
    char why[256];
    if (elexs_refused_file_name(path, why, sizeof why)) {
        elexs_report("cannot write the line log %s: %s; the line log is off", shown, why);
        return;
    }
    const int failure = elexs_log_open(path, &trace_fd, &trace_is_pipe);
    if (failure != 0) {
        trace_fd = ELEXS_NO_FILE;
        elexs_report("cannot write the line log %s: %s; the line log is off", shown, strerror(failure));
        return;
    }
    clock_due = 1;
    lines_lost = 0;
    trace_line_open = 0;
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
    if (elexs_record_follow(&config)) {
        /* Lines lost before were lost from the record that stopped (or the folder left): told
         * here, they would be a gap in a log they were never meant for. */
        lines_lost = 0;
    }
}

/* A trace into a pipe whose reader has gone (ELEXS_TRACE=/dev/stderr under `| less`, quit)
 * would raise SIGPIPE and end the program. A line shorter than PIPE_BUF goes into a pipe whole
 * or not at all. */
static int write_to_pipe(const char *line, size_t length)
{
    const struct elexs_piece whole = {line, length};
    return elexs_file_write(trace_fd, 1, &whole, 1) == (long)length;
}

/* A file that took only the beginning of a line (its size limit, a full disk) keeps that piece:
 * with other processes appending to it, it cannot be cut off safely. The next line that goes
 * out ends it first, so that the piece stays a line of its own that a reader refuses. */
static int write_to_file(const char *line, size_t length)
{
    const struct elexs_piece parts[2] = {{"\n", 1}, {line, length}};
    const int skip = trace_line_open ? 0 : 1;
    const size_t total = length + (trace_line_open ? 1 : 0);
    const long written = elexs_file_write(trace_fd, 0, parts + skip, 2 - skip);
    if (written == (long)total) {
        trace_line_open = 0;
        return 1;
    }
    if (written > 0)
        trace_line_open = !(trace_line_open && written == 1);
    return 0;
}

/* One line, one write(): with O_APPEND, lines of two processes sharing a file stay whole. A full
 * disk loses log lines, never the caller's call. 1 when the line went out. */
static int put_line(const char *line, size_t length)
{
    if (trace_fd != ELEXS_NO_FILE && trace_is_pipe)
        return write_to_pipe(line, length);
    if (trace_fd != ELEXS_NO_FILE)
        return write_to_file(line, length);
    return elexs_record_write(line, length);
}

static int stamp(char *line, size_t capacity, int64_t at_ns)
{
    return snprintf(line, capacity, "%lld.%06lld ", (long long)(at_ns / ELEXS_NS_PER_SECOND),
                    (long long)(at_ns % ELEXS_NS_PER_SECOND / 1000));
}

/* How far the wall clock is ahead of the monotonic clock now. */
static int64_t wall_ahead_ns(void)
{
    const int64_t monotonic = elexs_now_ns();
    const int64_t wall = elexs_wall_now_ns();
    return wall - monotonic;
}

/* The wall clock at the monotonic instant at_ns (not later than now), in local time, and its
 * UTC offset. */
static int local_time_at(int64_t at_ns, int64_t ahead_ns, int64_t *wall_ns, struct tm *local, long *offset)
{
    *wall_ns = at_ns + ahead_ns;
    const time_t seconds = (time_t)(*wall_ns / ELEXS_NS_PER_SECOND);
    return elexs_local_time(seconds, local, offset) == 0;
}

/* Whether the wall clock has jumped or the UTC offset changed since the last CLOCK line. */
static int clock_moved(int64_t at_ns)
{
    if (!zone_looked || at_ns - zone_looked_ns >= ELEXS_NS_PER_SECOND || at_ns < zone_looked_ns) {
        elexs_look_at_time_zone_again();
        zone_looked = 1;
        zone_looked_ns = at_ns;
    }
    const int64_t ahead = wall_ahead_ns();
    const int64_t moved = ahead - clock_wall_ahead_ns;
    if (moved > CLOCK_JUMP_NS || moved < -CLOCK_JUMP_NS)
        return 1;
    int64_t wall_ns;
    struct tm local;
    long offset;
    return local_time_at(at_ns, ahead, &wall_ns, &local, &offset) && offset != clock_offset;
}

/* "<seconds> CLOCK 2026-12-19T10:32:00.123+01:00": the wall clock at the monotonic instant
 * at_ns, in local time with its offset, so that a reader can put a date on every line. 1 when
 * it went out, 0 when it could not be written, -1 when the clock gave no time to write (the
 * lines then go on without it, as a log without a clock). */
static int put_clock_line(int64_t at_ns)
{
    const int64_t ahead = wall_ahead_ns();
    int64_t wall_ns;
    struct tm local;
    long offset;
    if (!local_time_at(at_ns, ahead, &wall_ns, &local, &offset))
        return -1;

    char line[LINE_CAPACITY];
    int length = stamp(line, sizeof line, at_ns);
    length += snprintf(line + length, sizeof line - (size_t)length, "%s ", ELEXS_LOG_WORD(CLOCK));
    const int clock = elexs_format_wall_clock(line + length, sizeof line - (size_t)length - 1, &local,
                                              (int)(wall_ns % ELEXS_NS_PER_SECOND / ELEXS_NS_PER_MS), offset);
    if (clock < 0)
        return -1;
    length += clock;
    line[length++] = '\n';
    if (!put_line(line, (size_t)length))
        return 0;
    clock_at_ns = at_ns;
    clock_wall_ahead_ns = ahead;
    clock_offset = offset;
    return 1;
}

/* "<seconds> LOSTLINES <count>", at the seconds of the line it goes before. */
static int put_lost_line(int64_t at_ns)
{
    char line[LINE_CAPACITY];
    int length = stamp(line, sizeof line, at_ns);
    length += snprintf(line + length, sizeof line - (size_t)length, "%s %llu\n", ELEXS_LOG_WORD(LOSTLINES),
                       (unsigned long long)lines_lost);
    return length > 0 && (size_t)length < sizeof line && put_line(line, (size_t)length);
}

static int logging(void)
{
    return trace_fd != ELEXS_NO_FILE || elexs_record_active();
}

/* A line that could not be written. The CLOCK line goes again after the gap: the one it may
 * have taken along is not counted, since it is written again. */
static void lose_line(void)
{
    ++lines_lost;
    clock_due = 1;
}

/* A line for the file being written, with the CLOCK line that is due before it and, after lines
 * that could not be written, the LOSTLINES line that tells them. Nothing after a gap goes out
 * before its LOSTLINES line. */
static void emit(int64_t at_ns, const char *line, size_t length)
{
    if (trace_fd == ELEXS_NO_FILE) {
        const int begun = elexs_record_prepare(length + (lines_lost > 0 ? LOST_LINE_ROOM : 0));
        if (begun < 0) {
            lose_line();
            return;
        }
        if (begun > 0)
            clock_due = 1;
    }
    if (clock_due || at_ns - clock_at_ns >= CLOCK_AGAIN_NS || clock_moved(at_ns)) {
        if (put_clock_line(at_ns) == 0) {
            lose_line();
            return;
        }
        clock_due = 0;
    }
    if (lines_lost > 0) {
        if (!put_lost_line(at_ns)) {
            lose_line();
            return;
        }
        lines_lost = 0;
    }
    if (!put_line(line, length))
        lose_line();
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
