/*
 * Reads facts about the machine and its processes from /proc, sysconf and the system clocks. The
 * CPU model and the load fall back to a placeholder text, while a memory peak or start time that
 * cannot be found comes back as nullopt, distinct from a measured zero. CPU time comes as one sum
 * from a CPU clock, or split into user and kernel time by getrusage; the cost of a stretch of work
 * is the difference of two readings.
 */
#include "MachineFacts.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

std::string machineDescription()
{
    std::string model = "unknown CPU";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            // The name starts after the colon and one space; substr throws when its start lies
            // past the end, so a shorter line keeps the default.
            if (colon != std::string::npos && colon + 2 <= line.size())
                model = line.substr(colon + 2);
            break;
        }
    }
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    return std::to_string(cpus > 0 ? cpus : 1) + " CPUs (" + model + ")";
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string oneMinute;
    return file >> oneMinute ? oneMinute : std::string("?");
}

std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

std::optional<long> peakResidentKbOf(pid_t pid)
{
    // Pid 0 means the calling process. A process already reaped has no status file, so the loop
    // reads nothing.
    std::ifstream file(pid == 0 ? std::string("/proc/self/status")
                                : "/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        long kb = 0;
        if (std::sscanf(line.c_str(), "VmHWM: %ld", &kb) == 1)
            return kb;
    }
    return std::nullopt;
}

std::optional<long long> processStartBoottimeNs()
{
    std::ifstream file("/proc/self/stat");
    std::string line;
    std::getline(file, line);
    // The command name in parentheses may itself hold spaces and parentheses; after it come the
    // state (field 3) and on to starttime (field 22), in clock ticks since boot.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    // The first word read is field 3, so the twentieth is field 22.
    for (int n = 3; n <= 22 && rest >> field; ++n) {
        if (n == 22) {
            const long ticksPerSecond = sysconf(_SC_CLK_TCK);
            // For example, 12345 ticks at 100 a second are 123.45 s, or 123450000000 ns.
            return static_cast<long long>(std::strtod(field.c_str(), nullptr) / double(ticksPerSecond > 0 ? ticksPerSecond : 100) * 1e9);
        }
    }
    return std::nullopt;
}

double processCpuSeconds()
{
    return seconds(CLOCK_PROCESS_CPUTIME_ID);
}

double threadCpuSeconds()
{
    return seconds(CLOCK_THREAD_CPUTIME_ID);
}

namespace {

CpuSplit cpuSplitOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

} // namespace

CpuSplit processCpuSplit()
{
    return cpuSplitOf(RUSAGE_SELF);
}

CpuSplit threadCpuSplit()
{
    // Counts the calling thread alone, so the work of other threads stays out.
    return cpuSplitOf(RUSAGE_THREAD);
}
