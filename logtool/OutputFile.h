// Where a velorin-log command writes: a file named by -o, or standard output. A file is written
// under a temporary name in its own folder and renamed over the name only once every byte is on
// the disk, so a full disk or a size limit leaves whatever was there before (or nothing), never
// a short table or an empty picture; and a file that is one of the command's inputs is refused
// before a byte is read, so that the output never replaces the log it was read from. A command
// that fails writes nothing over the file (finish).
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

    // All of data, or false (the failure is kept for finish(), which tells it).
    bool write(const char *data, std::size_t size);

    // The command's end, the one place where its output is put in place: with status 0 (the
    // command did what was asked) the temporary file is flushed, synced, closed and renamed over
    // the name; with any other status it is removed, so that a command that failed (a log that
    // could not be read) leaves the file that was there as it was, or none. Standard output is
    // flushed either way (main closes it): what went there is gone already. Gives status, or 1
    // when the output could not be written, told on standard error with a write that failed
    // before; a reader that has gone (| head) is not told: the command just ends.
    int finish(int status);

    bool toStandardOutput() const { return m_standardOutput; }

private:
    bool commit();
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
