#include "make_folders.h"

#include "wide_path.h"

#include <windows.h>

#include <errno.h>

int elexs_make_one_folder(const char *path)
{
    wchar_t wide[MAX_PATH * 2];
    if (elexs_wide_path(path, wide, sizeof wide / sizeof wide[0]) != 0)
        return ENAMETOOLONG;
    if (CreateDirectoryW(wide, NULL))
        return 0;
    return GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : elexs_errno_of_windows_error(GetLastError());
}
