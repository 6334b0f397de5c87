#include "port.h"

#include "clock.h"
#include "report.h"
#include "settings.h"
#include "text.h"
#include "trace.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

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
    STALE_DROP_LIMIT = 65536
};

static struct {
    int fd;
    /* A port is held: from a successful open until CLOSECOM or the next OPENCOM. While the line
     * is lost the port stays held with no descriptor, and is reopened from these. */
    int held;
    struct elexs_mode mode;
    char path[ELEXS_DEVICE_PATH_CAPACITY];
    /* The device hung up, the line gave an error or its node went away: reads give -1 at once,
     * writes do nothing, and every REOPEN_INTERVAL_MS a call tries the path again. */
    int lost;
    int64_t last_attempt_ns;
    /* A write gave up on a full output queue: later writes try once and return at once, until
     * a byte goes out again. */
    int stuck;
    int timeout_ms;
    int grace_ms;
    /* The last read ended without a byte. */
    int starved;
} port = {.fd = -1, .timeout_ms = 100, .grace_ms = 10};

/* Raw mode, the requested frame, no flow control, the modem lines ignored. */
static void set_line(struct termios *t, const struct elexs_mode *mode)
{
    t->c_iflag &= ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                              IXOFF | IXANY | INPCK);
    t->c_oflag &= ~(tcflag_t)OPOST;
    t->c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    t->c_cflag &= ~(tcflag_t)(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CRTSCTS
    t->c_cflag &= ~(tcflag_t)CRTSCTS;
#endif
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t->c_cflag |= sizes[mode->data_bits - 5] | CLOCAL | CREAD;
    if (mode->parity != 'N')
        t->c_cflag |= PARENB;
    if (mode->parity == 'O')
        t->c_cflag |= PARODD;
    if (mode->stop_bits == 2)
        t->c_cflag |= CSTOPB;
    /* The descriptor is non-blocking and reads wait in poll(), so these only say "a byte is a
     * complete read". */
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
    cfsetispeed(t, mode->speed);
    cfsetospeed(t, mode->speed);
}

/* Asks the UART driver to hand over each byte at once instead of batching; only real serial
 * ports know the request, and a refusal changes nothing else. */
static void ask_low_latency(int fd)
{
#if defined(__linux__) && defined(TIOCGSERIAL) && defined(ASYNC_LOW_LATENCY)
    struct serial_struct serial;
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0 && !(serial.flags & ASYNC_LOW_LATENCY)) {
        serial.flags |= ASYNC_LOW_LATENCY;
        (void)ioctl(fd, TIOCSSERIAL, &serial);
    }
#else
    (void)fd;
#endif
}

static int prepare(int fd, const struct elexs_mode *mode)
{
    if (!isatty(fd))
        return ELEXS_OPEN_NOT_A_TERMINAL;
    /* The advisory lock is what keeps a second program off the line, root included; TIOCEXCL
     * adds the kernel's refusal for other non-root openers. */
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? ELEXS_OPEN_BUSY : errno;
    (void)ioctl(fd, TIOCEXCL);

    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return errno;
    set_line(&t, mode);
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return errno;
    /* tcsetattr succeeds when any part of the request was taken; a speed the adapter cannot do
     * must not go unnoticed. */
    struct termios taken;
    if (tcgetattr(fd, &taken) != 0)
        return errno;
    if (cfgetospeed(&taken) != mode->speed)
        return ELEXS_OPEN_SPEED_REFUSED;

    (void)tcflush(fd, TCIFLUSH);
    ask_low_latency(fd);
    return 0;
}

/* The descriptor for path, opened and set up; on failure nothing stays open. */
static int open_line(const struct elexs_mode *mode, const char *path, int *fd_out)
{
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY ? ELEXS_OPEN_BUSY : errno;
    const int failure = prepare(fd, mode);
    if (failure != 0) {
        close(fd);
        return failure;
    }
    *fd_out = fd;
    return 0;
}

static void release_line(void)
{
    if (port.fd < 0)
        return;
    /* Closing drops the lock; the exclusive flag is cleared explicitly because the kernel keeps
     * it on the tty, which would refuse the next non-root opener. */
    (void)ioctl(port.fd, TIOCNXCL);
    close(port.fd);
    port.fd = -1;
}

/* A change of the line's state, told once on standard error and on the line log. */
static void tell(const char *event, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void tell(const char *event, const char *format, ...)
{
    char name[16];
    snprintf(name, sizeof name, "COM%u", port.mode.port);
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_escape(port.path, shown, sizeof shown);
    char what[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(what, sizeof what, format, arguments);
    va_end(arguments);
    elexs_report("%s (%s): %s", name, shown, what);
    elexs_trace(elexs_now_ns(), event, name, NULL);
}

/* In words, for the operator: a pulled cable shows as a hangup or EIO. */
static const char *loss_reason(ssize_t n)
{
    if (n == 0 || errno == EIO)
        return "the device hung up or was unplugged";
    return strerror(errno);
}

/* The line went away under us. The descriptor is let go at once, so that the lock and the
 * device node are free for the device's return (a USB adapter plugged in again gets its old
 * name back only once nobody holds the old one). */
static void lose_line(const char *reason)
{
    release_line();
    port.lost = 1;
    port.stuck = 0;
    port.last_attempt_ns = elexs_now_ns();
    tell("LOST",
         "the line is lost (%s); it is reopened by itself as soon as the device is back",
         reason);
}

/* On a lost line, tries the same path with the same settings again, at most every
 * REOPEN_INTERVAL_MS. A non-blocking open and a few ioctls: the caller is held for no more than
 * that. Gives whether the line can be used now. */
static int line_usable(void)
{
    if (!port.held)
        return 0;
    if (!port.lost)
        return 1;
    const int64_t now = elexs_now_ns();
    if (now - port.last_attempt_ns < (int64_t)REOPEN_INTERVAL_MS * 1000000)
        return 0;
    port.last_attempt_ns = now;
    int fd;
    if (open_line(&port.mode, port.path, &fd) != 0)
        return 0; /* still away, or taken by another program: try again later */
    port.fd = fd;
    port.lost = 0;
    port.starved = 0;
    tell("BACK", "the line is back");
    return 1;
}

int elexs_port_open(const struct elexs_mode *mode, const char *path, int read_timeout_ms)
{
    const size_t length = strlen(path);
    if (length >= sizeof port.path)
        return ENAMETOOLONG;
    int fd;
    const int failure = open_line(mode, path, &fd);
    if (failure != 0)
        return failure;
    port.fd = fd;
    port.held = 1;
    port.mode = *mode;
    memcpy(port.path, path, length + 1);
    port.lost = 0;
    port.stuck = 0;
    port.timeout_ms = read_timeout_ms;
    port.grace_ms = read_timeout_ms / 10 > 1 ? read_timeout_ms / 10 : 1;
    port.starved = 0;
    return 0;
}

void elexs_port_close(void)
{
    release_line();
    port.held = 0;
    port.lost = 0;
    port.stuck = 0;
}

void elexs_port_begin_exchange(void)
{
    (void)line_usable();
    port.starved = 0;
}

static int milliseconds_until(int64_t deadline_ns)
{
    const int64_t left = deadline_ns - elexs_now_ns();
    if (left <= 0)
        return 0;
    return (int)((left + 999999) / 1000000);
}

/* The wait for a byte shrinks after a read that waited in vain (elexs.h says why): a byte or
 * TIMEINIT gives the full wait back. A read that finds the line lost gives -1 at once. */
int elexs_port_read(void)
{
    if (!line_usable())
        return -1;
    const int wait_ms = port.starved ? port.grace_ms : port.timeout_ms;
    const int64_t deadline = elexs_now_ns() + (int64_t)wait_ms * 1000000;
    for (;;) {
        struct pollfd p = {port.fd, POLLIN, 0};
        /* After a signal the wait resumes with what is left of it, not from the start. */
        const int ready = poll(&p, 1, milliseconds_until(deadline));
        if (ready < 0 && errno != EINTR) {
            lose_line(strerror(errno));
            return -1;
        }
        if (ready > 0 && (p.revents & POLLIN)) {
            unsigned char byte;
            const ssize_t n = read(port.fd, &byte, 1);
            if (n == 1) {
                port.starved = 0;
                return byte;
            }
            /* read() == 0 is the hangup of a pseudo-terminal; EIO that of a serial adapter. */
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                lose_line(loss_reason(n));
                return -1;
            }
            /* Readable, then nothing to read after all: wait on, within the deadline. */
        } else if (ready > 0) {
            lose_line((p.revents & POLLHUP) ? "the device hung up or was unplugged" : "the line gave an error");
            return -1;
        }
        if (elexs_now_ns() >= deadline) {
            port.starved = 1;
            return -1;
        }
    }
}

/* The device only ever answers a command, so whatever waits in the input when a command is
 * about to go out came while no answer was due: an answer that came too late, a byte the device
 * sent twice, noise. Left there, it would be read as the first sample of this command's answer
 * and shift every sample after it, in this exchange and all later ones. */
static void drop_stale_input(void)
{
    unsigned char chunk[256];
    size_t dropped = 0;
    while (dropped < STALE_DROP_LIMIT) {
        const ssize_t n = read(port.fd, chunk, sizeof chunk);
        if (n > 0) {
            dropped += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            lose_line(loss_reason(n));
        break;
    }
    if (dropped > 0) {
        char count[24];
        snprintf(count, sizeof count, "%zu", dropped);
        elexs_trace(elexs_now_ns(), "STALE", count, NULL);
    }
}

/* A terminal raises no SIGPIPE on a lost line (write() gives EIO), so nothing needs to be
 * masked; any error other than a full output buffer loses the line. */
void elexs_port_write(unsigned char byte)
{
    if (!line_usable())
        return;
    drop_stale_input();
    if (port.lost)
        return;
    /* On a stuck line one try, no wait: the caller is not held again for every byte. */
    const int64_t deadline = elexs_now_ns() + (port.stuck ? 0 : (int64_t)WRITE_PATIENCE_MS * 1000000);
    for (;;) {
        const ssize_t n = write(port.fd, &byte, 1);
        if (n == 1) {
            if (port.stuck) {
                port.stuck = 0;
                tell("UNSTUCK", "the line takes bytes again");
            }
            return;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            lose_line(loss_reason(n));
            return;
        }
        const int left_ms = milliseconds_until(deadline);
        if (left_ms == 0) {
            if (!port.stuck) {
                port.stuck = 1;
                tell("STUCK",
                     "the line takes no bytes (its output has not moved for %d ms); commands "
                     "are dropped until it moves again",
                     (int)WRITE_PATIENCE_MS);
            }
            return;
        }
        struct pollfd p = {port.fd, POLLOUT, 0};
        if (poll(&p, 1, left_ms) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            lose_line((p.revents & POLLHUP) ? "the device hung up or was unplugged" : "the line gave an error");
            return;
        }
    }
}
