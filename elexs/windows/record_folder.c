/* The record's folder on Windows, opened and held (so that it cannot be moved or replaced while
 * the record is kept there), never through a link (a reparse point: a symbolic link or a
 * junction). */
#include "record_folder.h"

#include "wide_path.h"

#include <windows.h>

#include <errno.h>

elexs_folder elexs_record_folder_hold(const char *folder, int *failure)
{
    wchar_t wide[MAX_PATH * 2];
    if (elexs_wide_path(folder, wide, sizeof wide / sizeof wide[0]) != 0) {
        *failure = ENAMETOOLONG;
        return ELEXS_NO_FOLDER;
    }
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        *failure = ELOOP;
        return ELEXS_NO_FOLDER;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *failure = ENOTDIR;
        return ELEXS_NO_FOLDER;
    }
    /* No delete sharing: the folder cannot be renamed or replaced by a link while it is held. */
    const HANDLE handle = CreateFileW(wide, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE) {
        *failure = elexs_errno_of_windows_error(GetLastError());
        return ELEXS_NO_FOLDER;
    }
    /* A link put in its place between the look and the open. */
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        && (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(handle);
        *failure = ELOOP;
        return ELEXS_NO_FOLDER;
    }
    const elexs_folder held = elexs_windows_folder(handle, wide);
    if (held == ELEXS_NO_FOLDER)
        *failure = ENOMEM;
    return held;
}
