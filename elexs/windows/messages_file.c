/* The messages file's steps on Windows: %LOCALAPPDATA%\elexs, files opened with every sharing so
 * that programs writing at once do not lock each other out, and never through a reparse point. */
#include "messages_file.h"

#include "text.h"
#include "wide_path.h"

#include <windows.h>

#include <errno.h>
#include <string.h>

/* folder\name as a wide path: 0, or an errno value. */
static int wide_in_folder(const char *folder, const char *name, wchar_t *wide, size_t capacity)
{
    char path[MAX_PATH * 3];
    elexs_put_path(path, sizeof path, "%s\\%s", folder, name);
    /* An empty path here stands for a name that did not fit the buffer, so no shortened path is
       ever opened or moved. */
    return path[0] != '\0' ? elexs_wide_path(path, wide, capacity) : ENAMETOOLONG;
}

/* Without LOCALAPPDATA the path comes back empty, which the caller must take as having no folder. */
void elexs_messages_folder(char *path, size_t capacity)
{
    char local[MAX_PATH * 3];
    elexs_environment_folder(L"LOCALAPPDATA", local, sizeof local);
    if (local[0] == '\0') {
        if (capacity > 0)
            path[0] = '\0';
        return;
    }
    elexs_put_path(path, capacity, "%s\\elexs", local);
}

/* The attributes are those of the name itself, not of what a link leads to. A missing file, or a
   path too long to form, counts as no link. */
int elexs_messages_is_link(const char *folder, const char *name)
{
    wchar_t wide[MAX_PATH * 2];
    if (wide_in_folder(folder, name, wide, sizeof wide / sizeof wide[0]) != 0)
        return 0;
    const DWORD attributes = GetFileAttributesW(wide);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

elexs_file elexs_messages_open(const char *folder, const char *name, uint64_t *size)
{
    *size = 0;
    wchar_t wide[MAX_PATH * 2];
    if (wide_in_folder(folder, name, wide, sizeof wide / sizeof wide[0]) != 0)
        return ELEXS_NO_FILE;
    /* FILE_APPEND_DATA without FILE_WRITE_DATA makes each write land at the file's current end,
       even after another program has added to it. FILE_SHARE_DELETE lets elexs_messages_move
       rename the file while it is open elsewhere. The reparse flag does not refuse a link: it
       opens the link itself, leaving its target alone. */
    const HANDLE handle = CreateFileW(wide, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return ELEXS_NO_FILE;
    LARGE_INTEGER told;
    /* If the size cannot be read it stays 0 and the file is still handed back. */
    if (GetFileSizeEx(handle, &told))
        *size = (uint64_t)told.QuadPart;
    return (elexs_file)handle;
}

void elexs_messages_write(elexs_file file, const char *bytes, size_t length)
{
    DWORD written = 0;
    WriteFile((HANDLE)file, bytes, (DWORD)length, &written, NULL);
}

void elexs_messages_close(elexs_file file)
{
    CloseHandle((HANDLE)file);
}

/* An existing file under the new name is replaced. If either path cannot be formed, nothing is
   moved. */
void elexs_messages_move(const char *folder, const char *from, const char *to)
{
    wchar_t wide_from[MAX_PATH * 2], wide_to[MAX_PATH * 2];
    if (wide_in_folder(folder, from, wide_from, sizeof wide_from / sizeof wide_from[0]) == 0
        && wide_in_folder(folder, to, wide_to, sizeof wide_to / sizeof wide_to[0]) == 0)
        MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING);
}

void elexs_messages_local_time(struct tm *now)
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    /* Clears the fields not set below: tm_wday, tm_yday and tm_isdst stay 0. */
    memset(now, 0, sizeof *now);
    /* struct tm counts years from 1900 and months from 0: March 2024 gives 124 and 2. */
    now->tm_year = local.wYear - 1900;
    now->tm_mon = local.wMonth - 1;
    now->tm_mday = local.wDay;
    now->tm_hour = local.wHour;
    now->tm_min = local.wMinute;
    now->tm_sec = local.wSecond;
}
