// Where a velorin-log command writes: a file named by -o, or standard output. A file is written
// under a temporary name in its own folder and renamed over the name only once every byte is on
// the disk, so a full disk or a size limit leaves whatever was there before (or nothing), never
// a short table or an empty picture; and a file that is one of the command's inputs is refused
// before a byte is read, so that the output never replaces the log it was read from.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class OutputFile {
public:
    // path empty or "-": standard output. command names the command in messages ("cycles").
    OutputFile(const char *command, std::string path);
    // Removes the temporary file of an output that was not committed.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Refuses an output that is one of inputs (the same file by device and inode, on Windows
    // by volume serial number and file index; "-" is standard input) and makes the temporary
    // file. False when it cannot be written, told on
    // standard error.
    bool open(const std::vector<std::string> &inputs);

    // All of data, or false (the failure is kept for commit(), which tells it).
    bool write(const char *data, std::size_t size);

    // Flushes, syncs and closes the temporary file and renames it over the name; standard
    // output is flushed (main closes it). False, told on standard error and the temporary file
    // removed, when any of that or an earlier write failed. A reader that has gone (| head) is
    // not told: the command just ends.
    bool commit();

    bool toStandardOutput() const { return m_standardOutput; }

private:
    bool fail(int error);
    void removeTemporary();

    const char *m_command;
    std::string m_path;         // as named
    std::string m_target;       // what is written: m_path, through a symlink to its file
    std::string m_temporary;    // empty: written in place (standard output, a device, a pipe)
    bool m_standardOutput;
    std::FILE *m_stream = nullptr;
    int m_error = 0;            // the first failure's errno
};

// Standard output closed at the end of a command, so that a failure to write it (a full disk,
// /dev/full) is told and fails the command: status as the command gave it, or 1.
int finishStandardOutput(const char *command, int status);
