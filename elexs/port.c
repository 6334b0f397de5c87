/* The rules of the line, written once for every system: reading within the read wait, out of
 * step after a read in vain and the drain at an exchange's start, answers a held-up device still
 * owes, stale and unasked input, a lost line and its return, stuck output, and the line log's
 * events. The system's side is serial_line.h. */
#include "port.h"

#include "clock.h"
#include "deadline.h"
#include "files.h"
#include "flapping.h"
#include "report.h"
#include "serial_line.h"
#include "settings.h"
#include "text.h"
#include "trace.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

enum {
    /* How long one byte may wait for room in the output queue before the line counts as stuck.
     * The program sends a few dozen bytes per exchange, so a healthy line never fills the queue;
     * a full one means the far end takes nothing (a flow-controlled adapter with its other end
     * gone, a pseudo-terminal nobody reads). Kept short so that a Start cycle on such a line
     * still ends within a second. */
    WRITE_PATIENCE_MS = 50,
    /* A lost line is looked for again at most this often. */
    REOPEN_INTERVAL_MS = 200,
    /* Stale input dropped before one command goes out; a flood beyond it is left for the next
     * command, so that a device that never stops talking cannot hold the caller. */
    STALE_DROP_LIMIT = 65536,
    /* The drain at the start of an exchange on a line out of step waits for a full read wait of
     * quiet, but no longer than this in all (or twice the read wait, if that is longer), so
     * that a device that never stops talking cannot hold a Start cycle past a second. */
    SETTLE_LIMIT_MS = 500,
    /* The first answer after a device owed answers is taken only if nothing follows it for this
     * long after it came (and for the rest of the read wait): a device that pays what it owes
     * sends its backlog back to back, and a USB adapter hands on what it holds at least every
     * 16 ms. */
    FOLLOWER_GRACE_MS = 20
};

/* Answers owed stop being counted here: a device silent for years does not overflow. */
static const int64_t OWED_LIMIT = (int64_t)1 << 40;

/* What the line is. Only a held port has one: from a successful open until CLOSECOM or the next
 * OPENCOM. The states of a line that is there differ in what a read in vain means and in what
 * a byte that comes is. */
enum line_state {
    LINE_CLOSED,
    /* The device hung up, the line gave an error or its node went away: the port stays held
     * with no descriptor, reads give -1 at once, writes do nothing, and every
     * REOPEN_INTERVAL_MS a call tries the path again. */
    LINE_LOST,
    /* Opened, nothing asked on it yet: in step, and a read in vain leaves it so, since nothing
     * can be owed before the first command. */
    LINE_OPENED_UNASKED,
    /* Back after a loss, nothing asked on it yet: whatever comes was sent before the return (the
     * device only ever answers a command), so reads give -1 at once and drop it. */
    LINE_BACK_UNASKED,
    /* Asked since it was opened or came back, and reads and answers match: a read that waits
     * its full time in vain puts it out of step. */
    LINE_IN_STEP,
    /* A read waited its full time in vain (or an unasked byte or a missing echo came inside an
     * exchange), so the device's answers can no longer be matched to the reads: each read gives
     * -1 at once and whatever comes is dropped, until the line is in step again (elexs.h,
     * READING). */
    LINE_OUT_OF_STEP
};

/* What the rules keep of the calls and of the device's answers, from call to call. */
struct exchange_bookkeeping {
    /* Answers the device still owes: each read that got no byte asked for one, each byte that
     * came and was dropped paid for one. While any is owed, the next byte the device sends is
     * not an answer to the latest command, however long the line has been quiet (elexs.h,
     * READING). */
    int64_t owed;
    /* A command went out since the current exchange began: a byte found waiting before the
     * next one came unasked inside the exchange. */
    int inside;
    /* The last call was a read: the command after it acknowledges that answer, inside an
     * exchange, and never brings the line back in step. */
    int after_read;
    /* Since the line fell out of step, the device has sent something, last seen then. */
    int heard;
    int64_t last_heard_ns;
    int64_t last_send_ns;
    /* When the last call into the library ended: a command after a long silence of the caller
     * begins a new exchange. */
    int64_t last_call_end_ns;
    /* The last command's echo came (take_echo). */
    int echo_came;
};

/* What is told on standard error once, until what each says. */
struct told_once {
    /* Something other than the lost device is behind the path: until the line is back, or the
     * port is opened again. */
    int stranger;
    /* That unasked bytes come: until the port is opened again. */
    int unasked;
    /* That an echo did not come, or another byte came first: until the echo setting is given
     * again. */
    int echo;
};

static struct {
    enum line_state state;
    elexs_line fd;
    struct elexs_mode mode;
    char path[ELEXS_PATH_CAPACITY];
    /* What the device was when the port was opened: a reopen must reach it again. */
    struct elexs_device_identity identity;
    /* When a lost line's path was last tried. */
    int64_t last_attempt_ns;
    /* A write gave up on a full output queue: later writes try once and return at once, until
     * a byte goes out again. The output's own, beside the line's state while the line is
     * there; a loss, an open and a close end it. */
    int stuck;
    /* READBYTE's wait, W in elexs.h. */
    int64_t read_wait_ns;
    /* The adapter echoes every byte sent (half-duplex RS-485 adapters do), so each command's
     * echo is taken off the line before its answer (take_echo); where that setting came from,
     * in words, for the technician; "" when the line does not echo. */
    char echo_setting[ELEXS_ESCAPED_CAPACITY + 64];
    struct exchange_bookkeeping exchange;
    struct told_once told;
    /* What of the line's comings and goings is told on standard error. */
    struct elexs_flapping flapping;
} port = {.state = LINE_CLOSED, .fd = ELEXS_NO_LINE, .read_wait_ns = 100 * ELEXS_NS_PER_MS};

/* The line is there to read and write: a port is held and its line not lost. */
static int line_there(void)
{
    return port.state != LINE_CLOSED && port.state != LINE_LOST;
}

static int line_lost(void)
{
    return port.state == LINE_LOST;
}

static int out_of_step(void)
{
    return port.state == LINE_OUT_OF_STEP;
}

static void release_line(void)
{
    if (port.fd == ELEXS_NO_LINE)
        return;
    elexs_line_close(port.fd);
    port.fd = ELEXS_NO_LINE;
}

static void port_name(char *name, size_t capacity)
{
    snprintf(name, capacity, "COM%u", port.mode.port);
}

/* One line on standard error about the line: "COMn (path): what". */
static void report_on_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void report_on_line(const char *format, ...)
{
    char name[16];
    port_name(name, sizeof name);
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_show_path(port.path, shown, sizeof shown);
    char what[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(what, sizeof what, format, arguments);
    va_end(arguments);
    elexs_report("%s (%s): %s", name, shown, what);
}

static void trace_event(const char *event)
{
    char name[16];
    port_name(name, sizeof name);
    elexs_trace(elexs_now_ns(), event, name, NULL);
}

/* The line log gets every LOST and BACK; standard error what flapping.h lets through. */
static void sum_up_flapping(int64_t now)
{
    const int losses = elexs_flapping_summary(&port.flapping, now);
    if (losses > 0)
        report_on_line("the line was lost and back %d time%s in the last minute; it is %s now", losses,
            losses == 1 ? "" : "s", line_lost() ? "lost" : "back");
}

/* The line went away under us. The descriptor is let go at once, so that the lock and the
 * device node are free for the device's return (a USB adapter plugged in again gets its old
 * name back only once nobody holds the old one). */
static void lose_line(const char *reason)
{
    release_line();
    port.state = LINE_LOST;
    port.stuck = 0;
    const int64_t now = elexs_now_ns();
    port.last_attempt_ns = now;
    sum_up_flapping(now);
    if (elexs_flapping_lost(&port.flapping, now))
        report_on_line("the line is lost (%s); it is reopened by itself as soon as the device is back",
            reason);
    trace_event(ELEXS_LOG_WORD(LOST));
}

/* A fresh line, just opened or back: nothing owed by the device can be in it, so reads and
 * answers match. */
static void begin_fresh(enum line_state fresh)
{
    port.state = fresh;
    port.exchange.after_read = 0;
    port.exchange.heard = 0;
    port.exchange.owed = 0;
    port.exchange.inside = 0;
    port.exchange.last_call_end_ns = elexs_now_ns();
}

/* The device has sent something just now, while the line is out of step (or falls out of step
 * on it). */
static void heard_now(void)
{
    port.exchange.heard = 1;
    port.exchange.last_heard_ns = elexs_now_ns();
}

/* The line falls out of step: on bytes that came just now (heard), or on a read or an echo
 * waited for in vain, after which the device is caught up only once it speaks again. A line
 * lost meanwhile stays lost. */
static void fall_out_of_step(int heard)
{
    if (!line_there())
        return;
    port.state = LINE_OUT_OF_STEP;
    if (heard)
        heard_now();
    else
        port.exchange.heard = 0;
}

/* Out of step, the device has caught up (caught_up): reads and answers match again. */
static void come_back_in_step(void)
{
    port.state = LINE_IN_STEP;
}

/* A command went out: from now on a read in vain means an answer owed. */
static void command_went_out(void)
{
    if (port.state == LINE_OPENED_UNASKED || port.state == LINE_BACK_UNASKED)
        port.state = LINE_IN_STEP;
    port.exchange.after_read = 0;
    port.exchange.inside = 1;
    port.exchange.last_send_ns = port.exchange.last_call_end_ns = elexs_now_ns();
}

/* Tries the lost line's path with the same settings again, at most every REOPEN_INTERVAL_MS,
 * and only when the same device is behind it (serial_line.h). An open that does not wait and
 * the line's settings: the caller is held for no more than that. Gives whether the line was
 * reopened. */
static int reopen_lost_line(int64_t now)
{
    if (now - port.last_attempt_ns < elexs_ms_in_ns(REOPEN_INTERVAL_MS))
        return 0;
    port.last_attempt_ns = now;
    char why[256];
    const int same = elexs_line_same_device(&port.identity, port.path, why, sizeof why);
    if (same <= 0) {
        if (same == 0 && !port.told.stranger) {
            port.told.stranger = 1;
            report_on_line("the line stays lost: %s; open the port again to use what is there now", why);
        }
        return 0;
    }
    elexs_line fd;
    if (elexs_line_open(port.path, &port.mode, &fd) != 0)
        return 0; /* still away, or taken by another program: try again later */
    /* The node may have changed hands between the look and the open. */
    struct elexs_device_identity opened;
    if (elexs_line_identify(port.path, fd, &opened) != 0 || !elexs_line_identity_matches(&port.identity, &opened)) {
        port.fd = fd;
        release_line();
        return 0;
    }
    port.fd = fd;
    port.told.stranger = 0;
    port.identity = opened;
    begin_fresh(LINE_BACK_UNASKED);
    if (elexs_flapping_back(&port.flapping))
        report_on_line("the line is back");
    trace_event(ELEXS_LOG_WORD(BACK));
    return 1;
}

/* Whether a call can use the line now: a port is held and its line is there, a lost line being
 * reopened first when it can be. Every call on the line comes here, so this is also where a
 * flapping line's minute is summed up. */
static int line_ready_reopening_if_lost(void)
{
    if (port.state == LINE_CLOSED)
        return 0;
    const int64_t now = elexs_now_ns();
    sum_up_flapping(now);
    return !line_lost() || reopen_lost_line(now);
}

int elexs_port_open(const struct elexs_mode *mode, const char *path, int read_timeout_ms)
{
    const size_t length = strlen(path);
    if (length >= sizeof port.path)
        return ENAMETOOLONG;
    elexs_line fd;
    const int failure = elexs_line_open(path, mode, &fd);
    if (failure != 0)
        return failure;
    const int unknown = elexs_line_identify(path, fd, &port.identity);
    port.fd = fd;
    if (unknown != 0) {
        release_line();
        return unknown;
    }
    port.mode = *mode;
    memcpy(port.path, path, length + 1);
    port.stuck = 0;
    port.told.stranger = 0;
    port.told.unasked = 0;
    elexs_flapping_reset(&port.flapping);
    port.read_wait_ns = elexs_ms_in_ns(read_timeout_ms);
    begin_fresh(LINE_OPENED_UNASKED);
    return 0;
}

void elexs_port_expect_echo(const char *setting)
{
    snprintf(port.echo_setting, sizeof port.echo_setting, "%s", setting != NULL ? setting : "");
    port.exchange.echo_came = 0;
    port.told.echo = 0;
}

void elexs_port_close(void)
{
    release_line();
    port.echo_setting[0] = '\0';
    port.state = LINE_CLOSED;
    port.stuck = 0;
}

/* The start of a new exchange is told by a silence of the caller this long (elexs.h, READING). */
static int64_t two_read_waits(void)
{
    return 2 * port.read_wait_ns;
}

static void owe_one(void)
{
    if (port.exchange.owed < OWED_LIMIT)
        ++port.exchange.owed;
}

/* count bytes came and were not read as answers: while the device owes answers, they are the
 * ones it owed. */
static void pay_owed(size_t count)
{
    const int64_t owed = port.exchange.owed;
    port.exchange.owed = (size_t)owed > count ? owed - (int64_t)count : 0;
}

/* Takes whatever waits in the input and drops it; gives how many bytes, which pay for answers
 * owed. A hangup or a line error found on the way loses the line; a line lost already has
 * nothing to take (its port is let go). */
static size_t drain_input(void)
{
    unsigned char chunk[256];
    size_t dropped = 0;
    if (!line_there())
        return 0;
    while (dropped < STALE_DROP_LIMIT) {
        const char *reason = NULL;
        const long n = elexs_line_take(port.fd, chunk, sizeof chunk, &reason);
        if (n > 0) {
            dropped += (size_t)n;
            continue;
        }
        if (n < 0)
            lose_line(reason);
        break;
    }
    if (dropped > 0 && out_of_step())
        heard_now();
    pay_owed(dropped);
    return dropped;
}

/* Whether a wait lost the line: a hangup or an error that it reports with nothing to read (a
 * read would give it too, on most lines, but not on all), or a failure of the wait itself,
 * which would fail again at once and again until the deadline. Every wait of the rules comes
 * here, so that each of them loses the line the same way; it is looked for again by the usual
 * rule. */
static int lost_in_wait(enum elexs_line_wait seen, const char *reason)
{
    if (seen != ELEXS_LINE_HUNG_UP && seen != ELEXS_LINE_FAILED)
        return 0;
    if (!line_lost())
        lose_line(reason != NULL ? reason : "the wait on the line failed");
    return 1;
}

/* Waits for input until deadline, losing the line as lost_in_wait says. */
static void watch_input(int64_t deadline)
{
    const char *reason = NULL;
    lost_in_wait(elexs_line_wait_input(port.fd, deadline, &reason), reason);
}

static void trace_stale(size_t dropped)
{
    if (dropped == 0)
        return;
    char count[24];
    snprintf(count, sizeof count, "%zu", dropped);
    elexs_trace(elexs_now_ns(), ELEXS_LOG_WORD(STALE), count, NULL);
}

/* Whether the device can owe nothing any more: it has answered since the line fell out of step
 * (so it is not silent or stalled), and since then, and since the last command, a full read
 * wait has passed without a byte. A device that answers within the read wait has then answered
 * all it was asked, and the next command's answer is the next byte, unless answers are still
 * owed: then the next read is on trial (elexs_port_read). */
static int caught_up(int64_t now)
{
    const int64_t since = elexs_later_of(port.exchange.last_heard_ns, port.exchange.last_send_ns);
    return port.exchange.heard && now - since >= port.read_wait_ns;
}

/* The start of an exchange on a line out of step: whatever the device still owes (a device that
 * was held up answers the commands queued behind the late one) is drained until the line has
 * been quiet for a full read wait, within SETTLE_LIMIT_MS. The line is in step again if the
 * device was heard and is caught up; a device that sent nothing may still be held up, so the
 * line stays out of step, and what it sends later is dropped. */
static void settle(void)
{
    const int64_t start = elexs_now_ns();
    const int64_t limit = start + elexs_later_of(two_read_waits(), elexs_ms_in_ns(SETTLE_LIMIT_MS));
    int64_t quiet_since = start;
    size_t dropped = 0;
    for (;;) {
        const size_t now_dropped = drain_input();
        dropped += now_dropped;
        if (line_lost())
            break;
        const int64_t now = elexs_now_ns();
        if (now_dropped > 0)
            quiet_since = now;
        const int64_t quiet_until = quiet_since + port.read_wait_ns;
        if (now >= quiet_until) {
            if (caught_up(now))
                come_back_in_step();
            break;
        }
        if (now >= limit)
            break;
        watch_input(elexs_earlier_of(quiet_until, limit));
    }
    trace_stale(dropped);
}

void elexs_port_begin_exchange(void)
{
    if (line_ready_reopening_if_lost() && out_of_step())
        settle();
    port.exchange.after_read = 0;
    port.exchange.inside = 0;
    port.exchange.last_call_end_ns = elexs_now_ns();
}

void elexs_port_pause(int64_t ns)
{
    if (ns > 0 && out_of_step()) {
        /* Out of step, the pause is spent watching the line, so that what the device still owed
         * is seen when it comes and the next command can tell whether the device has caught
         * up. */
        const int64_t deadline = elexs_deadline_after_ns(ns);
        size_t dropped = 0;
        while (!line_lost()) {
            if (elexs_deadline_passed(deadline))
                break;
            const char *reason = NULL;
            const enum elexs_line_wait seen = elexs_line_wait_input(port.fd, deadline, &reason);
            if (seen == ELEXS_LINE_READY || seen == ELEXS_LINE_HUNG_UP)
                dropped += drain_input();
            lost_in_wait(seen, reason);
        }
        trace_stale(dropped);
        elexs_pause_ns(elexs_time_left_ns(deadline)); /* the rest, if the line was lost meanwhile */
    } else {
        elexs_pause_ns(ns);
    }
    port.exchange.after_read = 0;
    port.exchange.last_call_end_ns = elexs_now_ns();
}

/* Waits until deadline for one byte: 0..255, or -1 when none came in time or the line was lost. */
static int wait_for_byte(int64_t deadline)
{
    for (;;) {
        /* After a signal the wait resumes with what is left of it, not from the start. */
        const char *reason = NULL;
        const enum elexs_line_wait seen = elexs_line_wait_input(port.fd, deadline, &reason);
        if (lost_in_wait(seen, reason))
            return -1;
        if (seen == ELEXS_LINE_READY) {
            unsigned char byte;
            const long n = elexs_line_take(port.fd, &byte, 1, &reason);
            if (n == 1)
                return byte;
            if (n < 0) {
                lose_line(reason);
                return -1;
            }
            /* Readable, then nothing to read after all: wait on, within the deadline. */
        }
        if (elexs_deadline_passed(deadline))
            return -1;
    }
}

/* The first answer after the device owed answers came at came_ns, until deadline: whether more
 * followed it by the end of the read wait, or FOLLOWER_GRACE_MS after it if that is later. A
 * device that still paid what it owed sends the rest of its backlog and the answer to the latest
 * command right behind; one that had caught up (what it owed was lost) sends this answer alone.
 * What follows is dropped. */
static int followed(int64_t came_ns, int64_t deadline)
{
    const int64_t until = elexs_later_of(deadline, came_ns + elexs_ms_in_ns(FOLLOWER_GRACE_MS));
    size_t dropped = 0;
    while (!line_lost()) {
        dropped += drain_input();
        if (dropped > 0 || line_lost() || elexs_deadline_passed(until))
            break;
        watch_input(until);
    }
    trace_stale(dropped);
    return dropped > 0;
}

/* A read on a line in step waits the full read wait, always: a device that answers within it
 * is never cut off. A read that waits in vain puts the line out of step; from then on reads
 * give -1 at once and drop what came, so that no answer can be read at another answer's
 * place. A read that finds the line lost gives -1 at once. */
int elexs_port_read(void)
{
    if (!line_ready_reopening_if_lost())
        return -1;
    port.exchange.after_read = 1;
    if (out_of_step() || port.state == LINE_BACK_UNASKED) {
        if (out_of_step())
            owe_one();
        trace_stale(drain_input());
        port.exchange.last_call_end_ns = elexs_now_ns();
        return -1;
    }
    const int64_t deadline = elexs_deadline_after_ns(port.read_wait_ns);
    int result = wait_for_byte(deadline);
    if (result >= 0 && port.exchange.owed > 0) {
        /* This byte pays one owed answer or answers this read; which, only what follows it
         * tells. */
        if (followed(elexs_now_ns(), deadline)) {
            fall_out_of_step(1);
            result = -1;
        } else if (line_lost()) {
            result = -1; /* lost before its trial ended: whether more would have followed, none can tell */
        } else {
            port.exchange.owed = 0; /* what the device owed is lost: it answers the latest command */
        }
    } else if (result < 0 && port.state == LINE_IN_STEP) {
        /* In vain after a command: an answer is owed. On a line opened with nothing asked since,
         * nothing can be owed, and it stays in step. */
        fall_out_of_step(0);
        owe_one();
    }
    port.exchange.last_call_end_ns = elexs_now_ns();
    return result;
}

/* The device only ever answers a command, so whatever waits in the input when a command is
 * about to go out came while no answer was due: an answer that came too late, a byte the device
 * sent twice, an adapter's echo, noise. Left there, it would be read as the first sample of this
 * command's answer and shift every sample after it, in this exchange and all later ones; found
 * inside an exchange, it also says that the answer read before it may have been the wrong byte.
 * On a line out of step this is also where it comes back in step: after a long silence of the
 * caller (a new exchange begins), or once the device has caught up. */
static void before_command(void)
{
    const int64_t now = elexs_now_ns();
    if (now - port.exchange.last_call_end_ns >= two_read_waits()) {
        port.exchange.inside = 0;
        if (out_of_step()) {
            settle();
            if (line_lost())
                return;
        }
    }
    const int64_t owed = port.exchange.owed; /* before what is dropped now pays for it */
    const size_t dropped = drain_input();
    trace_stale(dropped);
    if (dropped > 0 && line_there() && !out_of_step()) {
        if (owed > 0) {
            /* The device is still paying what it owes. */
            fall_out_of_step(1);
        } else if (port.exchange.inside) {
            /* Unasked, inside an exchange: an echo of a command, an answer sent twice or noise
             * came before or after an answer read here, and no place after it can be trusted. */
            fall_out_of_step(1);
            if (!port.told.unasked) {
                port.told.unasked = 1;
                if (port.echo_setting[0] != '\0')
                    report_on_line("the line carries bytes nobody asked for besides the adapter's echo: "
                        "a device that answers twice, or noise?");
                else {
                    char hint[160];
                    elexs_echo_hint(port.mode.port, hint, sizeof hint);
                    report_on_line("the line carries bytes nobody asked for: an adapter that echoes what "
                        "it sends? If so, set the port's echo setting: %s (or ELEXS_COM%u_ECHO=1)",
                        hint, port.mode.port);
                }
            }
        }
    }
    if (out_of_step() && !port.exchange.after_read && caught_up(elexs_now_ns()))
        come_back_in_step();
}

/* One byte out, within the stuck-line bound. */
static void send_byte(unsigned char byte)
{
    /* On a stuck line one try, no wait: the caller is not held again for every byte. */
    const int64_t deadline = elexs_deadline_after_ms(port.stuck ? 0 : WRITE_PATIENCE_MS);
    for (;;) {
        const char *reason = NULL;
        const int n = elexs_line_put(port.fd, byte, &reason);
        if (n == 1) {
            if (port.stuck) {
                port.stuck = 0;
                report_on_line("the line takes bytes again");
                trace_event(ELEXS_LOG_WORD(UNSTUCK));
            }
            return;
        }
        if (n < 0) {
            lose_line(reason);
            return;
        }
        if (elexs_deadline_passed(deadline)) {
            if (!port.stuck) {
                port.stuck = 1;
                report_on_line("the line takes no bytes (its output has not moved for %d ms); commands are "
                    "dropped until it moves again",
                    (int)WRITE_PATIENCE_MS);
                trace_event(ELEXS_LOG_WORD(STUCK));
            }
            return;
        }
        if (lost_in_wait(elexs_line_wait_output(port.fd, deadline, &reason), reason))
            return;
    }
}

/* An adapter that echoes puts each byte it sends back on the line at once, ahead of any answer
 * to it: the echo of the command just sent is taken off here, before a read can see it, and
 * logged as a stale byte. In step, anything else (another byte first, or no echo within the
 * read wait) says that the line does not echo as its setting says: no place after it can be
 * trusted, and the rest of the exchange shows no answer, as after an unasked byte. Out of step,
 * bytes before the echo are the device's (what it still owed) and count as such; once an echo
 * has not come there, none is waited for until the line is in step again, so that a line that
 * does not echo costs one read wait an exchange at most. */
static void take_echo(unsigned char command)
{
    if (out_of_step() && !port.exchange.echo_came)
        return;
    const int in_step = !out_of_step();
    const int64_t owed = port.exchange.owed;
    const int64_t deadline = elexs_deadline_after_ns(port.read_wait_ns);
    size_t others = 0;
    int byte;
    while ((byte = wait_for_byte(deadline)) >= 0 && byte != command)
        ++others;
    port.exchange.echo_came = byte >= 0;
    trace_stale(others + (size_t)port.exchange.echo_came);
    if (line_lost())
        return;
    pay_owed(others);
    if (others > 0 && !in_step)
        heard_now();
    if (!in_step || (others == 0 && port.exchange.echo_came))
        return;
    /* A missing echo is as a read in vain: caught up only once the device speaks. */
    fall_out_of_step(others > 0);
    /* Bytes before the echo from a device that still owed answers are its backlog. */
    if ((others == 0 || owed == 0) && !port.told.echo) {
        port.told.echo = 1;
        report_on_line("the line does not echo what is sent as its echo setting says (%s): %s; the rest of "
            "that exchange shows no answer. If the adapter does not echo, remove that setting",
            port.echo_setting, others > 0 ? "a byte other than the echo came back first"
                                          : "no echo came back for a command");
    }
}

/* Any error other than a full output buffer loses the line. */
void elexs_port_write(unsigned char byte)
{
    if (!line_ready_reopening_if_lost())
        return;
    before_command();
    if (!line_lost())
        send_byte(byte);
    if (port.echo_setting[0] != '\0' && !line_lost() && !port.stuck)
        take_echo(byte);
    command_went_out();
}
