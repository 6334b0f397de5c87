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

bool readLogBytes(std::FILE *file, std::int64_t offset, std::size_t most, std::string *out)
{
    out->clear();
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return false;
    const std::int64_t size = _ftelli64(file);
    const std::int64_t from = offset >= 0 ? std::min(offset, size) : std::max<std::int64_t>(0, size + offset);
    if (size < 0 || _fseeki64(file, from, SEEK_SET) != 0)
        return false;
    out->resize(static_cast<std::size_t>(std::min<std::int64_t>(size - from, static_cast<std::int64_t>(most))));
    const std::size_t got = out->empty() ? 0 : std::fread(&(*out)[0], 1, out->size(), file);
    out->resize(got);
    return !std::ferror(file);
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
