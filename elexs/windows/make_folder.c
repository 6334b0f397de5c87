#include "make_folders.h"

#include "settings.h"
#include "wide_path.h"

#include <windows.h>

#include <errno.h>

int elexs_make_one_folder(const char *path, unsigned mode)
{
    (void)mode; /* a new folder takes its rights from the one it is in */
    wchar_t wide[ELEXS_PATH_CAPACITY];
    if (elexs_wide_path(path, wide, sizeof wide / sizeof wide[0]) != 0)
        return ENAMETOOLONG;
    if (CreateDirectoryW(wide, NULL))
        return 0;
    return GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : elexs_errno_of_windows_error(GetLastError());
}
