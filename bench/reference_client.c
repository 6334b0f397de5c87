/* A plain C client for the start exchange, the yardstick for the program's own turnaround. */
#define _DEFAULT_SOURCE /* cfmakeraw, CRTSCTS */

#include "reference_client.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

int reference_open(const char *path)
{
    /* O_NONBLOCK makes read and write return at once, which leaves the waiting to poll and its
       timeouts. O_NOCTTY keeps the port from becoming the process's controlling terminal. */
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0)
        goto fail;
    /* Raw mode turns off echo, line editing and character translation, so each byte value passes
       unchanged. */
    cfmakeraw(&tio);
    tio.c_cflag &= ~(tcflag_t)(PARENB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    tio.c_iflag &= ~(tcflag_t)(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        goto fail;
    /* Drops input that came before the port was set up, or an old byte would be counted as the
       first sample. */
    tcflush(fd, TCIFLUSH);
    return fd;
/* The empty statement is there because a label in C, before C23, cannot stand directly before a
   declaration. */
fail:; /* the caller is told why it failed, not why close did */
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

static int send_byte(int fd, unsigned char value)
{
    for (;;) {
        const ssize_t n = write(fd, &value, 1);
        if (n == 1)
            return 0;
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return -1;
        /* The output queue is full: wait up to 10 ms for room, then write again whatever poll
           said. EINTR goes round without waiting. */
        if (n < 0 && errno == EAGAIN) {
            struct pollfd out = {fd, POLLOUT, 0};
            poll(&out, 1, 10);
        }
    }
}

/* 1 with a byte read, 0 when none came in time, -1 on a line error. */
static int read_byte(int fd, int timeout_ms, unsigned char *value)
{
    for (;;) {
        struct pollfd in = {fd, POLLIN, 0};
        const int ready = poll(&in, 1, timeout_ms);
        if (ready == 0)
            return 0;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (!(in.revents & POLLIN))
            return -1; /* hangup or error with nothing left to read */
        const ssize_t n = read(fd, value, 1);
        if (n == 1)
            return 1;
        /* EAGAIN and EINTR go back to poll; end of file and other errors end the read. */
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return -1;
    }
}

/* Sleeps until a fixed moment, so a signal does not lengthen the pause: the loop resumes towards
   the same deadline. */
static void pause_for(int ms)
{
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += (long)(ms % 1000) * 1000000L;
    /* tv_nsec must stay below one second. Adding 500 ms to 700000000 ns gives 1200000000, which
       becomes one more second and 200000000 ns. */
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL) == EINTR) {
    }
}

int reference_start_exchange(int fd, unsigned char start_command, unsigned char ack_command,
                             int samples, int pause_ms, int read_timeout_ms)
{
    if (send_byte(fd, start_command) != 0)
        return -1;
    pause_for(pause_ms);
    if (send_byte(fd, start_command) != 0)
        return -1;
    for (int position = 0; position < samples; ++position) {
        unsigned char sample;
        const int got = read_byte(fd, read_timeout_ms, &sample);
        /* A timeout gives the samples already acknowledged: when the fourth does not come,
           position is 3. */
        if (got <= 0)
            return got < 0 ? -1 : position;
        if (send_byte(fd, ack_command) != 0)
            return -1;
    }
    return samples;
}

void reference_close(int fd)
{
    /* Accepts the -1 of a failed reference_open and does nothing with it. */
    if (fd >= 0)
        close(fd);
}
