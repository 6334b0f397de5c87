#include "StandardError.h"

#include "stderr_line.h"

#include <QByteArray>
#include <QtGlobal>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>

void openStandardDescriptors()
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

void tellOnStandardError(const QString &line)
{
    const QByteArray text = line.toLocal8Bit();
    elexs_write_stderr_line(text.constData(), std::size_t(text.size()));
}

namespace {

void writeQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    tellOnStandardError(qFormatLogMessage(type, context, message));
}

} // namespace

void sendQtMessagesToStandardError()
{
    qInstallMessageHandler(writeQtMessage);
}
