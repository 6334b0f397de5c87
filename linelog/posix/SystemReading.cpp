/*
 * Opens a log for binary reading and counts the processors this process may run on.
 */
#include "SystemReading.h"

#include <algorithm>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace linelog {

std::FILE *openLog(const std::string &name)
{
    return std::fopen(name.c_str(), "rb");
}

unsigned processorsAvailable()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // hardware_concurrency() may give 0 when it cannot tell; the result is at least 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace linelog
