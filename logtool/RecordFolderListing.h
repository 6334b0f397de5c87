// The record's folder opened to list its files with the library's own routine, one
// implementation per system (posix/, windows/): a descriptor, or a handle as the library holds
// one.
#pragma once

#include "files.h"

#include <string>

// Never made here: ELEXS_NO_FOLDER when it cannot be opened (missing, not a folder, no name).
elexs_folder openRecordFolderForListing(const std::string &folder);
