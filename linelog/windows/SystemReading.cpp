// Reading on Windows: UTF-8 names as wide ones, through the serial-link library's helper; the
// process's affinity mask.
#include "SystemReading.h"

#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <thread>
#include <vector>

// The library's helper is C; windows.h above is already in.
extern "C" {
#include "wide_path.h"
}

namespace linelog {

std::FILE *openLog(const std::string &name)
{
    // UTF-8 never has fewer bytes than its UTF-16 has units.
    std::vector<wchar_t> wide(name.size() + 1);
    if (const int failure = elexs_wide_path(name.c_str(), wide.data(), wide.size())) {
        errno = failure;
        return nullptr;
    }
    return _wfopen(wide.data(), L"rb");
}

bool isPlainFile(const std::string &name)
{
    std::vector<wchar_t> wide(name.size() + 1);
    if (elexs_wide_path(name.c_str(), wide.data(), wide.size()) != 0)
        return false;
    struct _stat64 status {};
    return _wstat64(wide.data(), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

bool seekLog(std::FILE *file, std::int64_t offset, int whence)
{
    return _fseeki64(file, offset, whence) == 0;
}

std::int64_t logPosition(std::FILE *file)
{
    return _ftelli64(file);
}

unsigned processorsAvailable()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::bitset<sizeof process * 8>(process).count());
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace linelog
