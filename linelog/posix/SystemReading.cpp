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
    return ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool readLogBytes(std::FILE *file, std::int64_t offset, std::size_t most, std::string *out)
{
    out->clear();
    if (fseeko(file, 0, SEEK_END) != 0)
        return false;
    const std::int64_t size = ftello(file);
    const std::int64_t from = offset >= 0 ? std::min(offset, size) : std::max<std::int64_t>(0, size + offset);
    if (size < 0 || fseeko(file, from, SEEK_SET) != 0)
        return false;
    out->resize(static_cast<std::size_t>(std::min<std::int64_t>(size - from, static_cast<std::int64_t>(most))));
    const std::size_t got = out->empty() ? 0 : std::fread(&(*out)[0], 1, out->size(), file);
    out->resize(got);
    return !std::ferror(file);
}

unsigned processorsAvailable()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace linelog
