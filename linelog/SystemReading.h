// What reading a line log needs of the system, one implementation per system (posix/,
// windows/): a log opened by its name, whether it can be read twice, its place in a file of any
// size, and how many processors the reading may use; and, written once over those (LogBytes.cpp),
// bytes of an open log read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace linelog {

// The log called name opened for reading in binary, as fopen gives it (nullptr and errno when
// it cannot be). Names are the system's: bytes on POSIX, UTF-8 on Windows.
std::FILE *openLog(const std::string &name);

// Whether name is a regular file, which can be read twice (its first lines looked at before
// the reading proper); false for a pipe, a device, a folder, or a name that is none.
bool isPlainFile(const std::string &name);

// An open log's place set to offset from whence (SEEK_SET, SEEK_END), as fseek does but for
// files of any size; false when it cannot be.
bool seekLog(std::FILE *file, std::int64_t offset, int whence);

// An open log's place, as ftell gives it but for files of any size; negative when it cannot be
// told.
std::int64_t logPosition(std::FILE *file);

// Up to most bytes of an open log from offset on (counted back from its end when negative, as
// far as its beginning) into *out; false when they cannot be read. For files of any size.
bool readLogBytes(std::FILE *file, std::int64_t offset, std::size_t most, std::string *out);

// The processors this process may run on: fewer than the machine's under taskset, a
// container's limit or Windows' affinity mask; at least 1.
unsigned processorsAvailable();

} // namespace linelog
