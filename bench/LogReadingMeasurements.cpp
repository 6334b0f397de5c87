// The cost of reading a record back: velorin-log cycles and summary against wc -l on the same file.
#include "LogReadingMeasurements.h"

#include "Measurements.h"

#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Writes the lines of a session much like a season's record: Auto polling start exchanges of a
// slow waveform, a crop command now and then, every so often a late answer (a -1, then stale
// bytes) or a lost line that comes back, and a CLOCK line after each pause of a minute.
class LogWriter {
public:
    explicit LogWriter(std::FILE *out) : m_out(out) {}

    long long lines() const { return m_lines; }

    void line(const char *text)
    {
        std::fprintf(m_out, "%lld.%06lld %s\n", m_micros / 1000000, m_micros % 1000000, text);
        m_micros += 130;
        ++m_lines;
    }

    void clock()
    {
        const long long ms = 1797672720000LL + m_micros / 1000;  // from 2026-12-19T09:32:00Z
        const long long day = ms % 86400000;
        char text[80];
        std::snprintf(text, sizeof text, "CLOCK 2026-12-19T%02lld:%02lld:%02lld.%03lld+01:00", (day / 3600000 + 1) % 24,
                      day / 60000 % 60, day / 1000 % 60, day % 1000);
        line(text);
    }

    void read(int value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "READBYTE -> %d", value);
        line(text);
    }

    void exchange(long long n)
    {
        const bool late = n % 97 == 13;
        const bool lost = n % 1009 == 500;
        const int crop = n % 211 == 7 ? 10 * int(1 + n % 5) : 0;
        auto sample = [n](int i) { return 245 + int((n + i) % 11); };
        if (crop) {
            char text[32];
            std::snprintf(text, sizeof text, "SENDBYTE %d", crop);
            for (int i = 0; i < 23; ++i)
                line(text);
        } else {
            line("TIMEINIT");
            line("SENDBYTE 1");
            line("DELAY 200");
            m_micros += 200000;
            line("SENDBYTE 1");
            for (int i = 0; i < 23; ++i) {
                if (lost && i == 10)
                    line("LOST COM4");
                read(late && i == 5 ? -1 : (lost && i >= 10 ? -1 : sample(i)));
                line("SENDBYTE 0");
                if (late && i == 6)
                    line("STALE 1");
            }
        }
        line("SENDBYTE 3");
        for (int i = 1; i <= 20; ++i)
            read(lost ? -1 : sample(100 + i));
        // Auto polls every half second; now and then the operator pauses for a minute.
        m_micros += n % 5000 == 4999 ? 61000000 : 300000;
        if (n % 5000 == 4999)
            clock();
        if (lost)
            line("BACK COM4");
    }

private:
    std::FILE *m_out;
    long long m_micros = 1000000000;
    long long m_lines = 0;
};

struct ChildRun {
    double seconds = 0;
    long peakKb = 0;
    std::string out;
};

// Runs argv with standard output to outFile (or captured when empty), times it and takes its
// peak memory from the kernel's accounting.
ChildRun runChild(const std::vector<std::string> &argv, const std::string &outFile)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFile.empty()) {
        if (pipe(pipeEnds) != 0)
            throw std::runtime_error("cannot make a pipe");
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY, 0);
    }
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    if (pipeEnds[1] >= 0)
        close(pipeEnds[1]);
    if (failed == 0 && pipeEnds[0] >= 0) {
        char chunk[4096];
        ssize_t n;
        while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
            run.out.append(chunk, static_cast<std::size_t>(n));
    }
    if (pipeEnds[0] >= 0)
        close(pipeEnds[0]);
    if (failed != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " " + argv[1] + " failed on the bench's line log");
    return run;
}

} // namespace

LogReadingFigures measureLogReading(const BenchPlace &place, long long bytes)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("cannot make a temporary folder for the line log");
    const std::string log = folder.filePath(QStringLiteral("record.log")).toStdString();
    LogReadingFigures figures;
    {
        std::FILE *out = std::fopen(log.c_str(), "w");
        if (out == nullptr)
            throw std::runtime_error("cannot write " + log);
        LogWriter writer(out);
        writer.clock();
        writer.line("OPENCOM COM4:38400,N,8,2 -> 1");
        writer.line("READWAIT 100");
        for (long long n = 0; std::ftell(out) < bytes; ++n)
            writer.exchange(n);
        writer.line("CLOSECOM");
        figures.bytes = std::ftell(out);
        figures.lines = writer.lines();
        if (std::fclose(out) != 0)
            throw std::runtime_error("cannot write " + log + " (is the disk full?)");
    }
    // Both from the page cache: each run twice, the best kept.
    const std::vector<std::string> wc{"/usr/bin/wc", "-l", log};
    const std::vector<std::string> cycles{place.program("velorin-log"), "cycles", log, "-o", "/dev/null"};
    const std::vector<std::string> summed{place.program("velorin-log"), "summary", log};
    // Three times each, by turns, the best kept: a machine shared with other work slows single
    // runs, never all of them.
    for (int run = 0; run < 3; ++run) {
        const ChildRun counted = runChild(wc, "/dev/null");
        const ChildRun read = runChild(cycles, "/dev/null");
        const ChildRun summary = runChild(summed, "/dev/null");
        figures.wcSeconds = run == 0 ? counted.seconds : std::min(figures.wcSeconds, counted.seconds);
        figures.cyclesSeconds = run == 0 ? read.seconds : std::min(figures.cyclesSeconds, read.seconds);
        figures.cyclesPeakKb = std::max(figures.cyclesPeakKb, read.peakKb);
        figures.summarySeconds = run == 0 ? summary.seconds : std::min(figures.summarySeconds, summary.seconds);
        figures.summaryPeakKb = std::max(figures.summaryPeakKb, summary.peakKb);
    }
    // How many exchanges the table had: the summary of the same log says.
    const ChildRun summary = runChild({place.program("velorin-log"), "summary", log}, "");
    const std::size_t at = summary.out.find("Exchanges: ");
    if (at != std::string::npos)
        figures.rows = std::atoll(summary.out.c_str() + at + 11);
    std::remove(log.c_str());
    return figures;
}
