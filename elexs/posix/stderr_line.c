#include "stderr_line.h"

#include "pipe_write.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

/* Room for a write now, and someone at the other end: a pipe whose reader has gone says POLLERR,
 * a closed descriptor POLLNVAL. */
static int has_room(void)
{
    struct pollfd out = {.fd = STDERR_FILENO, .events = POLLOUT};
    int ready;
    do {
        ready = poll(&out, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready == 1 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0
        && (out.revents & POLLOUT) != 0;
}

ssize_t elexs_write_without_sigpipe(int fd, const struct iovec *parts, int count)
{
    sigset_t pipe_signal, before, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigemptyset(&pending);
    sigpending(&pending);
    const int was_pending = sigismember(&pending, SIGPIPE) == 1;
    if (pthread_sigmask(SIG_BLOCK, &pipe_signal, &before) != 0)
        return -1;
    const ssize_t written = writev(fd, parts, count);
    if (written < 0 && errno == EPIPE && !was_pending) {
        const struct timespec at_once = {0, 0};
        while (sigtimedwait(&pipe_signal, NULL, &at_once) < 0 && errno == EINTR) {
        }
    }
    const int failure = errno;
    pthread_sigmask(SIG_SETMASK, &before, NULL);
    errno = failure;
    return written;
}

void elexs_write_stderr_line(const char *text, size_t length)
{
    const int saved_errno = errno; /* a caller may still look at the failure it reports */
    if (length > PIPE_BUF - 1)
        length = PIPE_BUF - 1;
    struct iovec parts[2] = {{(void *)text, length}, {(void *)"\n", 1}};

    if (has_room()) {
        /* A socket (the journal's) takes the line without waiting and without a signal as it is
         * sent; anything else is written once poll has found room. */
        struct msghdr message = {.msg_iov = parts, .msg_iovlen = 2};
        if (sendmsg(STDERR_FILENO, &message, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == ENOTSOCK)
            elexs_write_without_sigpipe(STDERR_FILENO, parts, 2);
    }
    errno = saved_errno;
}
