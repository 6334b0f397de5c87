#include "ProcessStartUp.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void prepareProcess()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Not close-on-exec: a child started from here gets it as its own standard descriptor.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // The lowest free number is fd itself, unless a lower one could not be opened either.
        if (opened > fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

QByteArray standardErrorText(const QString &line)
{
    return line.toLocal8Bit();
}
