// What reading a line log needs of the system, one implementation per system (posix/,
// windows/): a log opened by its name, and how many processors the reading may use.
#pragma once

#include <cstdio>
#include <string>

namespace linelog {

// The log called name opened for reading in binary, as fopen gives it (nullptr and errno when
// it cannot be). Names are the system's: bytes on POSIX, UTF-8 on Windows.
std::FILE *openLog(const std::string &name);

// The processors this process may run on: fewer than the machine's under taskset, a
// container's limit or Windows' affinity mask; at least 1.
unsigned processorsAvailable();

} // namespace linelog
