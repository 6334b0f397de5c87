#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One program the bench starts and owns: it is ended (SIGTERM, then SIGKILL) and reaped when the
// object goes, and it is sent SIGTERM should the bench itself die first.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;
    using Environment = std::vector<std::pair<std::string, std::string>>;

    struct Launch {
        std::string program;
        std::vector<std::string> arguments;
        Environment environment; // set on top of the bench's own
        bool captureOutput = false; // standard output readable with readLine()
        bool quiet = false;         // standard error thrown away
        // The launch time, as steady-clock nanoseconds, handed to the child in this variable.
        std::string launchTimeVariable;
    };

    // Throws std::runtime_error saying what could not be started.
    explicit ChildProcess(const Launch &launch);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }
    // Taken just before the fork.
    Clock::time_point launchedAt() const { return m_launchedAt; }

    // The next line of its standard output, without the newline; nothing on timeout or end.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Its exit status (or 128 + signal); nothing if it is still running after timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // Ends it now and reaps it.
    void stop();

private:
    bool reap(int options);

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffered;
    std::optional<int> m_status;
    Clock::time_point m_launchedAt;
};
