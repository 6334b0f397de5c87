#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// A pipe that is full and that nobody reads: what standard error is to a program whose output
// goes to a pager left on its first page, or to a journal that takes no more. Its write end is
// blocking, as a program is handed it, so a write that waits for room waits for good; its read
// end stays open, so a write neither fails nor raises SIGPIPE.
class FullPipe {
public:
    FullPipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_read = ends[0];
        m_write = ends[1];
        const int flags = ::fcntl(m_write, F_GETFL);
        ::fcntl(m_write, F_SETFL, flags | O_NONBLOCK);
        static const char filler[4096] = {};
        for (std::size_t size = sizeof filler; size > 0; size /= 2) {
            while (::write(m_write, filler, size) > 0 || errno == EINTR) {
            }
        }
        ::fcntl(m_write, F_SETFL, flags);
    }
    ~FullPipe()
    {
        if (m_read >= 0)
            ::close(m_read);
        if (m_write >= 0)
            ::close(m_write);
    }
    FullPipe(const FullPipe &) = delete;
    FullPipe &operator=(const FullPipe &) = delete;

    int writeEnd() const { return m_write; }

    // No byte fits in it now.
    bool full() const
    {
        pollfd out{m_write, POLLOUT, 0};
        return m_write >= 0 && ::poll(&out, 1, 0) == 0;
    }

private:
    int m_read = -1;
    int m_write = -1;
};

// This process's standard error goes into a full pipe while it lives.
class StderrIntoFullPipe {
public:
    StderrIntoFullPipe()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_pipe.writeEnd(), STDERR_FILENO);
    }
    ~StderrIntoFullPipe()
    {
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    StderrIntoFullPipe(const StderrIntoFullPipe &) = delete;
    StderrIntoFullPipe &operator=(const StderrIntoFullPipe &) = delete;

    bool full() const { return m_pipe.full(); }

private:
    FullPipe m_pipe;
    int m_saved = -1;
};
