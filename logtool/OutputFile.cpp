#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// The temporary file of the output being written, for the signal handler: Ctrl-C while a long
// record is read must not leave it behind.
char g_temporary[PATH_MAX + 1];

void removeTemporaryAndDie(int signal)
{
    if (g_temporary[0] != '\0')
        ::unlink(g_temporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void removeOnSignals(const std::string &temporary)
{
    if (temporary.size() >= sizeof g_temporary)
        return;
    std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        // A signal ignored by whoever started the command (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            std::signal(signal, removeTemporaryAndDie);
    }
}

void forgetOnSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == removeTemporaryAndDie)
            std::signal(signal, SIG_DFL);
    }
    g_temporary[0] = '\0';
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The input among inputs that is the file described by output, or nullptr.
const std::string *inputThatIs(const struct stat &output, const std::vector<std::string> &inputs)
{
    for (const std::string &input : inputs) {
        struct stat read {};
        const int got = input == "-" ? ::fstat(STDIN_FILENO, &read) : ::stat(input.c_str(), &read);
        if (got == 0 && sameFile(read, output))
            return &input;
    }
    return nullptr;
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(const char *command, std::string path)
    : m_command(command), m_path(std::move(path)), m_standardOutput(m_path.empty() || m_path == "-")
{
}

OutputFile::~OutputFile()
{
    if (m_stream != nullptr && !m_standardOutput)
        std::fclose(m_stream);
    removeTemporary();
}

bool OutputFile::open(const std::vector<std::string> &inputs)
{
    if (m_standardOutput) {
        // ">> field.log" would append the table to the log while it is read, without end.
        struct stat out {};
        if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode)) {
            if (const std::string *input = inputThatIs(out, inputs)) {
                std::fprintf(stderr, "velorin-log %s: standard output is %s, one of the logs read; write to another file\n",
                             m_command, input->c_str());
                return false;
            }
        }
        m_stream = stdout;
        return true;
    }

    // A file-size limit (ulimit -f) makes the write that passes it fail, told as such, rather
    // than kill the command with its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);

    struct stat existing {};
    const bool exists = ::stat(m_path.c_str(), &existing) == 0;
    if (exists) {
        if (const std::string *input = inputThatIs(existing, inputs)) {
            if (*input == m_path)
                std::fprintf(stderr, "velorin-log %s: %s is one of the logs read; name another file for the output\n",
                             m_command, m_path.c_str());
            else
                std::fprintf(stderr, "velorin-log %s: %s is one of the logs read (%s); name another file for the output\n",
                             m_command, m_path.c_str(), input->c_str());
            return false;
        }
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe (/dev/null, a FIFO) is written as it is: nothing to replace.
        m_stream = std::fopen(m_path.c_str(), "wb");
        if (m_stream == nullptr)
            return fail(errno);
        return true;
    }

    // Through a symlink the file it names is replaced, as writing to it would have changed it.
    m_target = m_path;
    if (exists) {
        if (char *real = ::realpath(m_path.c_str(), nullptr)) {
            m_target = real;
            std::free(real);
        }
    }
    // A file its owner made read-only stays so: it is not replaced by a rename behind its back.
    if (exists && ::access(m_target.c_str(), W_OK) != 0)
        return fail(errno);
    const std::size_t slash = m_target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    std::string temporary = folder + "." + name + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return fail(errno);
    m_temporary = temporary;
    removeOnSignals(m_temporary);
    // The mode the file had, or the one a new file gets, rather than mkstemp's 0600.
    if (::fchmod(fd, exists ? (existing.st_mode & 07777) : newFileMode()) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    m_stream = ::fdopen(fd, "wb");
    if (m_stream == nullptr) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    return true;
}

bool OutputFile::write(const char *data, std::size_t size)
{
    if (m_error != 0 || m_stream == nullptr)
        return false;
    if (size > 0 && std::fwrite(data, 1, size, m_stream) != size) {
        m_error = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool OutputFile::commit()
{
    if (m_stream == nullptr)
        return m_error == 0 ? fail(EBADF) : fail(m_error);
    if (m_error == 0 && std::fflush(m_stream) != 0)
        m_error = errno != 0 ? errno : EIO;
    if (m_standardOutput)
        return m_error == 0 || fail(m_error);

    if (m_error == 0 && !m_temporary.empty() && ::fsync(::fileno(m_stream)) != 0)
        m_error = errno;
    const int closed = std::fclose(m_stream);
    m_stream = nullptr;
    if (closed != 0 && m_error == 0)
        m_error = errno != 0 ? errno : EIO;
    if (m_error == 0 && !m_temporary.empty()) {
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            m_error = errno;
        else
            m_temporary.clear();
    }
    if (m_error != 0)
        return fail(m_error);
    forgetOnSignals();
    return true;
}

bool OutputFile::fail(int error)
{
    m_error = error;
    removeTemporary();
    if (error != EPIPE)
        std::fprintf(stderr, "velorin-log %s: cannot write %s: %s\n", m_command,
                     m_standardOutput ? "to standard output" : m_path.c_str(), std::strerror(error));
    return false;
}

void OutputFile::removeTemporary()
{
    if (m_temporary.empty())
        return;
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
    forgetOnSignals();
}

int finishStandardOutput(const char *command, int status)
{
    // A write error of the stream before is kept in it; fclose flushes what is left and closes
    // the descriptor, where a file system that reports late (NFS) says so.
    const bool failedBefore = std::ferror(stdout) != 0;
    errno = 0;
    const bool closeFailed = std::fclose(stdout) != 0;
    const int error = errno;
    if (!failedBefore && !closeFailed)
        return status;
    // A command that failed has told its own failure to write (OutputFile::commit).
    if (error == EPIPE || (failedBefore && status != 0))
        return status != 0 ? status : 1;
    if (error != 0)
        std::fprintf(stderr, "velorin-log %s: cannot write to standard output: %s\n", command, std::strerror(error));
    else
        std::fprintf(stderr, "velorin-log %s: cannot write to standard output\n", command);
    return status != 0 ? status : 1;
}
