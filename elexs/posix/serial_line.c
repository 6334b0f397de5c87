/* The serial line on POSIX: a terminal device opened non-blocking, held with an advisory lock
 * and TIOCEXCL, set up with termios; waits in poll(). */
#include "serial_line.h"

#include "deadline.h"
#include "descriptor.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

static const char hung_up[] = "the device hung up or was unplugged";

/* In words, for the operator: a pulled cable shows as a hangup or EIO. */
static const char *loss_reason(ssize_t n)
{
    if (n == 0 || errno == EIO)
        return hung_up;
    return strerror(errno);
}

/* Raw mode, the requested frame, no flow control, the modem lines ignored. */
static void set_raw_frame(struct termios *t, const struct elexs_mode *mode)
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

static int lock_and_set_up(int fd, const struct elexs_mode *mode)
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
    set_raw_frame(&t, mode);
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

int elexs_line_open(const char *path, const struct elexs_mode *mode, elexs_line *line)
{
    const int fd = elexs_off_standard_streams(open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd < 0)
        return errno == EBUSY ? ELEXS_OPEN_BUSY : errno;
    const int failure = lock_and_set_up(fd, mode);
    if (failure != 0) {
        close(fd);
        return failure;
    }
    *line = fd;
    return 0;
}

void elexs_line_close(elexs_line line)
{
    if (line < 0)
        return;
    /* Closing drops the lock; the exclusive flag is cleared explicitly because the kernel keeps
     * it on the tty, which would refuse the next non-root opener. */
    (void)ioctl((int)line, TIOCNXCL);
    close((int)line);
}

long elexs_line_take(elexs_line line, unsigned char *buffer, size_t capacity, const char **reason)
{
    for (;;) {
        const ssize_t n = read((int)line, buffer, capacity);
        if (n > 0)
            return (long)n;
        if (n < 0 && errno == EINTR)
            continue;
        /* read() == 0 is the hangup of a pseudo-terminal; EIO that of a serial adapter. */
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            *reason = loss_reason(n);
            return -1;
        }
        return 0;
    }
}

int elexs_line_put(elexs_line line, unsigned char byte, const char **reason)
{
    const ssize_t n = write((int)line, &byte, 1);
    if (n == 1)
        return 1;
    if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        *reason = loss_reason(n);
        return -1;
    }
    return 0;
}

/* A terminal raises no SIGPIPE on a lost line (write() gives EIO), so nothing needs to be
 * masked. */
static enum elexs_line_wait wait_for(elexs_line line, short events, int64_t deadline_ns, const char **reason)
{
    struct pollfd p = {(int)line, events, 0};
    const struct timespec wait = elexs_timespec_of_ns(elexs_time_left_ns(deadline_ns));
    const int ready = ppoll(&p, 1, &wait, NULL);
    if (ready < 0 && errno != EINTR) {
        *reason = strerror(errno);
        return ELEXS_LINE_FAILED;
    }
    if (ready <= 0)
        return ELEXS_LINE_TIME_UP;
    /* Input that waits is taken even on a line that hung up (the read tells the loss then); a
     * hangup with nothing to read, or beside room for output, loses the line (a read would give
     * the hangup too, on most lines, but not on all). */
    if (p.revents & POLLIN)
        return ELEXS_LINE_READY;
    if (!(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return ELEXS_LINE_READY;
    *reason = (p.revents & POLLHUP) ? hung_up : "the line gave an error";
    return ELEXS_LINE_HUNG_UP;
}

enum elexs_line_wait elexs_line_wait_input(elexs_line line, int64_t deadline_ns, const char **reason)
{
    return wait_for(line, POLLIN, deadline_ns, reason);
}

enum elexs_line_wait elexs_line_wait_output(elexs_line line, int64_t deadline_ns, const char **reason)
{
    return wait_for(line, POLLOUT, deadline_ns, reason);
}

int elexs_line_identify(const char *path, elexs_line line, struct elexs_device_identity *identity)
{
    return elexs_identify_device(path, (int)line, identity);
}

int elexs_line_same_device(const struct elexs_device_identity *identity, const char *path, char *why,
                           size_t why_capacity)
{
    return elexs_same_device(identity, path, why, why_capacity);
}

int elexs_line_identity_matches(const struct elexs_device_identity *identity,
                                const struct elexs_device_identity *opened)
{
    return elexs_identity_matches(identity, opened);
}
