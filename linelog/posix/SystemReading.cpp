/*
 * Answers on POSIX what reading a log asks of the system, through stdio, stat and the scheduler's
 * affinity mask, with no state of its own.
 */
#include "SystemReading.h"

#include <algorithm>
#include <thread>

#include <sys/stat.h>

#ifdef __linux__
#include <sched.h>
#endif

namespace linelog {

std::FILE *openLog(const std::string &name)
{
    return std::fopen(name.c_str(), "rb");
}

bool isPlainFile(const std::string &name)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file counts as one.
    return ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool seekLog(std::FILE *file, std::int64_t offset, int whence)
{
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

std::int64_t logPosition(std::FILE *file)
{
    return ftello(file);
}

unsigned processorsAvailable()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // hardware_concurrency may give 0.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace linelog
