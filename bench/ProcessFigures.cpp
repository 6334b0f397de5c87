/*
 * Reads what the kernel records about a process: CPU time, peak memory and start moment. The
 * figures taken from /proc go through procPath, and those from the stat line also through
 * statFields, so that the name's odd characters are dealt with in one place. They come back as
 * nullopt when the file cannot be read or a field is absent or not a number. The figures about the
 * bench's own CPU use come from clock_gettime and getrusage and are plain numbers.
 */
#include "ProcessFigures.h"

#include <ctime>
#include <sys/resource.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string procPath(pid_t pid, const char *file)
{
    return pid == 0 ? std::string("/proc/self/") + file
                    : "/proc/" + std::to_string(pid) + "/" + file;
}

// The fields of /proc/<pid>/stat after the command name, which may itself hold spaces and
// parentheses: fields[0] is the state (field 3 of the stat line).
std::optional<std::vector<std::string>> statFields(pid_t pid)
{
    std::ifstream file(procPath(pid, "stat"));
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The last closing parenthesis ends the name even when the name holds one: "12 (a) b) S 1"
    // leaves " S 1", so fields[0] is "S".
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

double clockTicksPerSecond()
{
    const long ticks = sysconf(_SC_CLK_TCK);
    // sysconf gives -1 on failure; the fallback keeps the callers from dividing by a negative or
    // zero rate.
    return ticks > 0 ? double(ticks) : 100.0;
}

} // namespace

std::optional<double> cpuSecondsOf(pid_t pid)
{
    const auto fields = statFields(pid);
    // utime and stime are fields 14 and 15 of the stat line.
    if (!fields || fields->size() < 13)
        return std::nullopt;
    try {
        // The index is the field number less 3, so fields 14 and 15 are at 11 and 12. At 100 ticks
        // per second, 250 + 50 ticks make 3.0 s.
        const double ticks = std::stod((*fields)[11]) + std::stod((*fields)[12]);
        return ticks / clockTicksPerSecond();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<long> peakResidentKbOf(pid_t pid)
{
    std::ifstream file(procPath(pid, "status"));
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            try {
                // stol skips the blanks after the colon and stops before the unit that ends the
                // line.
                return std::stol(line.substr(6));
            } catch (const std::exception &) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

CpuSplit processCpuSplit()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

std::optional<long long> processStartBoottimeNs()
{
    const auto fields = statFields(0);
    // starttime is field 22 of the stat line, in clock ticks since boot.
    if (!fields || fields->size() < 20)
        return std::nullopt;
    try {
        // Field 22 less 3 is index 19. At 100 ticks per second, 12345 ticks become 123.45 s, or
        // 123450000000 ns.
        const double ticks = std::stod((*fields)[19]);
        return static_cast<long long>(ticks / clockTicksPerSecond() * 1e9);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
