#include "port.h"

#include "clock.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

/* How long one byte may wait to go out before it is dropped: a line that takes no byte for a
 * second is stuck (a flow-controlled adapter with its other end gone), and waiting longer would
 * only freeze the caller. */
enum { WRITE_PATIENCE_MS = 1000 };

static struct {
    int fd;
    /* The device hung up or the line gave an error: reads give -1 at once from then on, writes
     * do nothing, until the port is closed. */
    int failed;
    int timeout_ms;
    int grace_ms;
    /* The last read ended without a byte. */
    int starved;
} port = {-1, 0, 100, 10, 0};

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

int elexs_port_open(const struct elexs_mode *mode, const char *path, int read_timeout_ms)
{
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY ? ELEXS_OPEN_BUSY : errno;
    const int failure = prepare(fd, mode);
    if (failure != 0) {
        close(fd);
        return failure;
    }
    port.fd = fd;
    port.failed = 0;
    port.timeout_ms = read_timeout_ms;
    port.grace_ms = read_timeout_ms / 10 > 1 ? read_timeout_ms / 10 : 1;
    port.starved = 0;
    return 0;
}

void elexs_port_close(void)
{
    if (port.fd < 0)
        return;
    /* Closing drops the lock; the exclusive flag is cleared explicitly because the kernel keeps
     * it on the tty, which would refuse the next non-root opener. */
    (void)ioctl(port.fd, TIOCNXCL);
    close(port.fd);
    port.fd = -1;
    port.failed = 0;
}

void elexs_port_restore_full_timeout(void)
{
    port.starved = 0;
}

static int milliseconds_until(int64_t deadline_ns)
{
    const int64_t left = deadline_ns - elexs_now_ns();
    if (left <= 0)
        return 0;
    return (int)((left + 999999) / 1000000);
}

/* The wait for a byte, and why it shrinks.
 *
 * A read waits up to the full timeout (ELEXS_READ_TIMEOUT_MS, 100 ms by default) while the
 * device is talking. Once a read has waited that long in vain, the device is taken to be silent,
 * and the reads that follow wait only a grace of a tenth of the timeout (at least 1 ms) until a
 * byte comes again; a byte restores the full timeout, and so does TIMEINIT, which opens every
 * Start cycle. A Start cycle against a silent device, 43 reads and a pause of 200 ms, thus takes
 * 100 + 42 * 10 + 200 = 720 ms instead of more than four seconds, while a device that answers
 * within the timeout is never cut off: it answered the read before, so this read waits in full.
 *
 * A hangup (device unplugged, the other end of a pseudo-terminal closed) or a line error fails
 * the port: this read and every later one give -1 without waiting, until the port is closed. */
int elexs_port_read(void)
{
    if (port.fd < 0 || port.failed)
        return -1;
    const int wait_ms = port.starved ? port.grace_ms : port.timeout_ms;
    const int64_t deadline = elexs_now_ns() + (int64_t)wait_ms * 1000000;
    for (;;) {
        struct pollfd p = {port.fd, POLLIN, 0};
        /* After a signal the wait resumes with what is left of it, not from the start. */
        const int ready = poll(&p, 1, milliseconds_until(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            port.failed = 1;
            return -1;
        }
        if (ready == 0) {
            if (elexs_now_ns() < deadline)
                continue;
            port.starved = 1;
            return -1;
        }
        if (p.revents & POLLIN) {
            unsigned char byte;
            const ssize_t n = read(port.fd, &byte, 1);
            if (n == 1) {
                port.starved = 0;
                return byte;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            /* read() == 0 is the hangup of a pseudo-terminal; EIO that of a serial adapter. */
            port.failed = 1;
            return -1;
        }
        port.failed = 1; /* POLLHUP, POLLERR or POLLNVAL without data */
        return -1;
    }
}

/* A terminal raises no SIGPIPE on a lost line (write() gives EIO), so nothing needs to be
 * masked; any error other than a full output buffer fails the port. */
void elexs_port_write(unsigned char byte)
{
    if (port.fd < 0 || port.failed)
        return;
    const int64_t deadline = elexs_now_ns() + (int64_t)WRITE_PATIENCE_MS * 1000000;
    for (;;) {
        const ssize_t n = write(port.fd, &byte, 1);
        if (n == 1)
            return;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            port.failed = 1;
            return;
        }
        const int left_ms = milliseconds_until(deadline);
        if (left_ms == 0)
            return; /* stuck line: the byte is dropped */
        struct pollfd p = {port.fd, POLLOUT, 0};
        if (poll(&p, 1, left_ms) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            port.failed = 1;
            return;
        }
    }
}
