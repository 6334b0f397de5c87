// Bytes of an open log read, the same on every system: only the place in the file is the
// system's (SystemReading.h).
#include "SystemReading.h"

#include <algorithm>

namespace linelog {

bool readLogBytes(std::FILE *file, std::int64_t offset, std::size_t most, std::string *out)
{
    out->clear();
    if (!seekLog(file, 0, SEEK_END))
        return false;
    const std::int64_t size = logPosition(file);
    const std::int64_t from = offset >= 0 ? std::min(offset, size) : std::max<std::int64_t>(0, size + offset);
    if (size < 0 || !seekLog(file, from, SEEK_SET))
        return false;
    out->resize(static_cast<std::size_t>(std::min<std::int64_t>(size - from, static_cast<std::int64_t>(most))));
    const std::size_t got = out->empty() ? 0 : std::fread(&(*out)[0], 1, out->size(), file);
    out->resize(got);
    return !std::ferror(file);
}

} // namespace linelog
