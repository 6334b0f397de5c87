/*
 * Starts a program with fork and execve, optionally with its standard output on a pipe, and sees
 * to its end. The strings and pointer arrays are built before the fork, so that the child has
 * nothing to allocate. The parent takes whole lines out of m_buffered, which poll and read fill
 * under a deadline. Waiting and stopping both go through reap(), which keeps the exit status in
 * m_status; from then on the pid is neither waited for nor signalled.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

std::vector<std::string> mergedEnvironment(const ChildProcess::Environment &overrides)
{
    // An inherited entry is kept only when no override has its name: with LANG=C inherited and
    // LANG=de given, the child gets LANG=de alone.
    std::vector<std::string> merged;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto &item : overrides)
            replaced = replaced || item.first == name;
        if (!replaced)
            merged.push_back(text);
    }
    for (const auto &item : overrides)
        merged.push_back(item.first + "=" + item.second);
    return merged;
}

// The pointers lead into the strings of texts, which must stay alive and unchanged until execve;
// the closing null is how execve finds the end.
std::vector<char *> pointersTo(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const Launch &launch)
{
    std::vector<std::string> arguments{launch.program};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    Environment overrides = launch.environment;

    int pipeEnds[2] = {-1, -1};
    if (launch.captureOutput && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for " + launch.program + ": " +
                                 std::strerror(errno));

    m_launchedAt = Clock::now();
    if (!launch.launchTimeVariable.empty()) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
            m_launchedAt.time_since_epoch());
        overrides.emplace_back(launch.launchTimeVariable, std::to_string(ns.count()));
    }
    std::vector<std::string> environment = mergedEnvironment(overrides);
    std::vector<char *> argv = pointersTo(arguments);
    std::vector<char *> envp = pointersTo(environment);
    const pid_t parent = ::getpid();

    m_pid = ::fork();
    if (m_pid < 0) {
        const int error = errno;
        if (pipeEnds[0] >= 0) {
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
        }
        throw std::runtime_error("cannot start " + launch.program + ": " + std::strerror(error));
    }
    if (m_pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Had the parent died before prctl took effect, the death signal would never come; a
        // changed parent pid reveals that.
        if (::getppid() != parent)
            ::_exit(127);
        // The descriptor dup2 makes does not inherit O_CLOEXEC, so it survives execve while both
        // original pipe ends close.
        if (pipeEnds[1] >= 0)
            ::dup2(pipeEnds[1], STDOUT_FILENO);
        if (launch.quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0)
                ::dup2(null, STDERR_FILENO);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // While the parent held a write end, read would never report end of file after the child's
    // exit.
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    m_output = pipeEnds[0];
}

ChildProcess::~ChildProcess()
{
    stop();
    if (m_output >= 0)
        ::close(m_output);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    if (m_output < 0)
        return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The buffer is searched before the clock is looked at, so a line already received is
        // returned even with a zero timeout.
        const std::size_t newline = m_buffered.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_buffered.substr(0, newline);
            m_buffered.erase(0, newline + 1);
            return line;
        }
        // Rounded down to whole milliseconds: 0.7 ms left counts as none. The check below also
        // keeps a negative value from poll, which would take it as waiting without limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd in{m_output, POLLIN, 0};
        const int ready = ::poll(&in, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char chunk[256];
        const ssize_t n = ::read(m_output, chunk, sizeof chunk);
        // End of file or an error; a last line without its newline stays in m_buffered and is not
        // returned.
        if (n <= 0)
            return std::nullopt;
        m_buffered.append(chunk, std::size_t(n));
    }
}

bool ChildProcess::reap(int options)
{
    if (m_status)
        return true;
    int status = 0;
    const pid_t done = ::waitpid(m_pid, &status, options);
    if (done == m_pid) {
        // Exit status 3 gives 3; death by SIGTERM (15) gives 143.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    // There is no such child left to wait for, so its real status is lost; -1 is stored to end the
    // waiting.
    if (done < 0 && errno == ECHILD) {
        m_status = -1;
        return true;
    }
    return false;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!reap(WNOHANG)) {
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return m_status;
}

void ChildProcess::stop()
{
    // Once reaped, the pid may belong to another process, so no signal may be sent to it.
    if (m_pid <= 0 || reap(WNOHANG))
        return;
    ::kill(m_pid, SIGTERM);
    if (waitForExit(std::chrono::seconds(3)))
        return;
    ::kill(m_pid, SIGKILL);
    reap(0);
}
