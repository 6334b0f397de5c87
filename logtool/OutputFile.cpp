#include "OutputFile.h"

#include "SystemFiles.h"

#include "files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The input among inputs that is the file described by output, or nullptr.
const std::string *inputThatIs(const systemfiles::FileStatus &output, const std::vector<std::string> &inputs)
{
    for (const std::string &input : inputs) {
        const systemfiles::FileStatus read =
            input == "-" ? systemfiles::statusOfStandardInput() : systemfiles::statusOf(input);
        if (systemfiles::sameFile(read, output))
            return &input;
    }
    return nullptr;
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
        const systemfiles::FileStatus out = systemfiles::statusOfStandardOutput();
        if (out.regular) {
            if (const std::string *input = inputThatIs(out, inputs)) {
                std::fprintf(stderr, "velorin-log %s: standard output is %s, one of the logs read; write to another file\n",
                             m_command, *input == "-" ? "standard input" : input->c_str());
                return false;
            }
        }
        m_stream = stdout;
        return true;
    }

    systemfiles::letSizeLimitFailWrites();

    const systemfiles::FileStatus existing = systemfiles::statusOf(m_path);
    if (existing.exists) {
        if (const std::string *input = inputThatIs(existing, inputs)) {
            if (*input == m_path)
                std::fprintf(stderr, "velorin-log %s: %s is one of the logs read; name another file for the output\n",
                             m_command, m_path.c_str());
            else if (*input == "-")
                std::fprintf(stderr, "velorin-log %s: %s is standard input, one of the logs read; name another file "
                                     "for the output\n", m_command, m_path.c_str());
            else
                std::fprintf(stderr, "velorin-log %s: %s is one of the logs read (%s); name another file for the output\n",
                             m_command, m_path.c_str(), input->c_str());
            return false;
        }
    }
    if (existing.exists && !existing.regular) {
        // A device or a pipe (/dev/null, NUL, a FIFO) is written as it is: nothing to replace.
        m_stream = systemfiles::openFile(m_path, "wb");
        if (m_stream == nullptr)
            return fail(errno);
        return true;
    }

    // Through a symlink the file it names is replaced, as writing to it would have changed it.
    m_target = m_path;
    if (existing.exists) {
        char *linked = elexs_link_target(m_path.c_str());
        if (linked == nullptr)
            return fail(ENOMEM);
        m_target = linked;
        std::free(linked);
    }
    // A file its owner made read-only stays so: it is not replaced by a rename behind its back.
    if (existing.exists) {
        if (const int refused = systemfiles::mayReplace(m_target))
            return fail(refused);
    }
    std::string temporary;
    if (const int failure = systemfiles::createTemporaryBeside(m_target, &temporary, &m_stream))
        return fail(failure);
    m_temporary = temporary;
    systemfiles::removeOnInterrupt(m_temporary);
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

int OutputFile::finish(int status)
{
    if (status == 0 || m_standardOutput)
        return commit() || status != 0 ? status : 1;
    // The command failed: its output is not what was asked, and replaces nothing.
    if (m_error != 0) {
        fail(m_error);
        return status;
    }
    if (m_stream != nullptr)
        std::fclose(m_stream);
    m_stream = nullptr;
    removeTemporary();
    return status;
}

bool OutputFile::commit()
{
    if (m_stream == nullptr)
        return m_error == 0 ? fail(EBADF) : fail(m_error);
    if (m_error == 0 && std::fflush(m_stream) != 0)
        m_error = errno != 0 ? errno : EIO;
    if (m_standardOutput)
        return m_error == 0 || fail(m_error);

    if (m_error == 0 && !m_temporary.empty())
        m_error = systemfiles::syncToDisk(m_stream);
    const int closed = std::fclose(m_stream);
    m_stream = nullptr;
    if (closed != 0 && m_error == 0)
        m_error = errno != 0 ? errno : EIO;
    if (m_error == 0 && !m_temporary.empty()) {
        m_error = systemfiles::replaceWith(m_temporary, m_target);
        if (m_error == 0)
            m_temporary.clear();
    }
    if (m_error != 0)
        return fail(m_error);
    systemfiles::forgetOnInterrupt();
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
    systemfiles::removeFile(m_temporary);
    m_temporary.clear();
    systemfiles::forgetOnInterrupt();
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
    // A command that failed has told its own failure to write (OutputFile::finish).
    if (error == EPIPE || (failedBefore && status != 0))
        return status != 0 ? status : 1;
    if (error != 0)
        std::fprintf(stderr, "velorin-log %s: cannot write to standard output: %s\n", command, std::strerror(error));
    else
        std::fprintf(stderr, "velorin-log %s: cannot write to standard output\n", command);
    return status != 0 ? status : 1;
}
