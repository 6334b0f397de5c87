// What velorin-log's rules for its files need of the system, one implementation per system
// (posix/SystemFiles.cpp, windows/SystemFiles.cpp): which file a name stands for, and a file
// written under a temporary name beside its own and put in its place once it is on the disk.
// The rules themselves (OutputFile) are written once, above this; the record's setting file is
// read and written by the serial-link library's own code (setting_file.h, files.h), as
// velorin-ports and the library itself read and write the setting files.
//
// Paths are the system's: bytes on POSIX, UTF-8 on Windows, where the command line is taken as
// wide text and made UTF-8 (CommandStart.h), as the serial-link library's paths are. Failures
// are errno values, so that the messages say the same on both systems.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace systemfiles {

// What a name is: nothing, a regular file, or something else (a folder, a device, a pipe), and
// which file: device and inode on POSIX, volume serial number and file index on Windows.
struct FileStatus {
    bool exists = false;
    bool regular = false;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

// Whether both are there and are the one file.
bool sameFile(const FileStatus &a, const FileStatus &b);

// Through symbolic links, as reading the name would go; a name that cannot be looked at is taken
// for one that is not there.
FileStatus statusOf(const std::string &path);
FileStatus statusOfStandardInput();
FileStatus statusOfStandardOutput();

// fopen with the system's path.
std::FILE *openFile(const std::string &path, const char *mode);

// 0 when the existing file at path may be replaced; EACCES for one its owner made read-only.
int mayReplace(const std::string &path);

// A new file in target's folder, named after target, open for writing in binary: with the
// permissions the target has (or a new file gets). 0 and *temporary, *stream; or the errno
// value, with nothing left behind. (A file that is a link: the caller names where it leads,
// files.h's elexs_link_target.)
int createTemporaryBeside(const std::string &target, std::string *temporary, std::FILE **stream);

// Every byte written to stream (already flushed) on the disk: 0, or the errno value.
int syncToDisk(std::FILE *stream);

// temporary put in target's place in one step, target replaced: 0, or the errno value.
int replaceWith(const std::string &temporary, const std::string &target);

// The folder of a file just replaced synced, so that the replacement lasts (POSIX; Windows'
// write-through move has done it).
void syncFolderOf(const std::string &file);

void removeFile(const std::string &path);

// While a temporary file is written, an interrupt (Ctrl-C, a hang-up, a termination) removes it
// before the command ends; forgetOnInterrupt when it is gone or in place.
void removeOnInterrupt(const std::string &temporary);
void forgetOnInterrupt();

// A file-size limit (ulimit -f) makes the write that passes it fail, told as such, rather than
// kill the command with its temporary file left behind.
void letSizeLimitFailWrites();

} // namespace systemfiles
