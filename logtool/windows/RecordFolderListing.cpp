#include "RecordFolderListing.h"

#include <windows.h>

// The library's helpers are C; windows.h above is already in.
extern "C" {
#include "wide_path.h"
}

#include <vector>

elexs_folder openRecordFolderForListing(const std::string &folder)
{
    std::vector<wchar_t> wide(folder.size() + 1);
    if (folder.empty() || elexs_wide_path(folder.c_str(), wide.data(), wide.size()) != 0)
        return ELEXS_NO_FOLDER;
    // Shared every way: the program that records may go on making and removing its files.
    const HANDLE handle = CreateFileW(wide.data(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ELEXS_NO_FOLDER;
    return elexs_windows_folder(handle, wide.data());
}
