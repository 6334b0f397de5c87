// What cycles, summary and plot share on their command lines: the logs to read (the record when
// none is named), --from and --to, and each one's output options.
#pragma once

#include "Sequences.h"
#include "TimeBound.h"

#include <optional>
#include <string>
#include <vector>

struct LogOptions {
    std::vector<std::string> logs;  // as named; the record's files when none was
    std::string output;             // -o FILE; empty: standard output
    linelog::TimeRange range;
    int width = 1200;               // --size WxH
    int height = 600;
};

struct AcceptedLogOptions {
    const char *command;    // "cycles"
    const char *usage;      // the command's usage line(s), told on a usage error and for --help
    bool output = false;    // takes -o FILE
    bool outputRequired = false;
    bool size = false;      // takes --size WxH
    bool standardInput = true; // "-" names standard input
};

// Parses argv (argv[0] the subcommand's name). nullopt and *status set when the command is
// done: --help (0), a usage error told on standard error (2), or no log named and no record
// to read (1), or a named file that is plainly no line log (1).
std::optional<LogOptions> parseLogOptions(int argc, char **argv, const AcceptedLogOptions &accepted, int *status);

// The exit status a reading gives: 1 when a file could not be read, else 0. Standard output
// still gets what was read; a file named by -o is then left as it was (OutputFile::finish).
int readingStatus(const linelog::ReadFigures &figures);

// The end of a reading: bad lines counted on standard error ("velorin-log cycles: 3 lines of
// the log could not be read (told above) and were left out"). Gives readingStatus().
int tellReadingEnd(const char *command, const linelog::ReadFigures &figures);
