// Where the record is kept, from the same setting code the serial-link library follows, so
// that the subcommands read what the library writes with no argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The record's folder: the user's setting's folder, else $XDG_STATE_HOME/elexs
// (~/.local/state/elexs); "" when no folder can be named.
std::string recordFolder();

// The record's files in that folder, oldest first in the order the library's bound removes
// them (elexs_record_file_order); none when it is missing. Links and anything but regular files are left out.
std::vector<std::string> recordFiles();

// What the library's bound counts against the limit: this user's record files, oldest first,
// and the bytes they take on disk.
struct RecordHoldings {
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
};
RecordHoldings recordHoldings();
