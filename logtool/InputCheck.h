// A file named as a log that is no line log at all (a packed record, a picture, a program):
// told for what it is, rather than read as lines that all fail or as an empty log.
#pragma once

#include "Sequences.h"

#include <string>
#include <vector>

// Each named file is looked at from its first bytes; one that is plainly something else is told
// on standard error ("velorin-log summary: record.tar.gz is not a line log: gzip-compressed
// data; unpack it first") and the answer is false. Files that cannot be opened, and standard
// input, are left to the reading, which tells them.
bool logsLookLikeLineLogs(const char *command, const std::vector<std::string> &logs);

// After the reading: lines were read and not one of them was a line of a line log (standard
// input, or a text file that is something else). Told on standard error; true then.
bool tellNoLineWasOne(const char *command, const std::vector<std::string> &logs, const linelog::ReadFigures &figures);
