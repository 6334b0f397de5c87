/* The record's folder on Windows: made where missing, opened and held (so that it cannot be
 * moved or replaced while the record is kept there), never a link (a reparse point: a symbolic
 * link or a junction), and only one of this user's that this user may write in. */
#include "record_folder.h"

#include "files.h"
#include "wide_path.h"

#include <windows.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

static int make_one(const char *path)
{
    wchar_t wide[MAX_PATH * 2];
    if (elexs_wide_path(path, wide, sizeof wide / sizeof wide[0]) != 0)
        return ENAMETOOLONG;
    if (CreateDirectoryW(wide, NULL) || GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;
    return elexs_errno_of_windows_error(GetLastError());
}

int elexs_make_folders(char *path)
{
    /* From after the drive (C:\) or the share (\\server\share\). */
    char *from = path;
    if (path[0] != '\0' && path[1] == ':')
        from = path + 3;
    else if (path[0] == '\\' && path[1] == '\\') {
        from = strchr(path + 2, '\\');
        from = from != NULL ? strchr(from + 1, '\\') : NULL;
        if (from == NULL)
            return 0;
        ++from;
    }
    for (char *p = from; *p != '\0'; ++p) {
        if (*p != '\\' && *p != '/')
            continue;
        const char kept = *p;
        *p = '\0';
        const int failure = make_one(path);
        *p = kept;
        if (failure != 0)
            return failure;
    }
    return make_one(path);
}

static elexs_folder refuse(char *why, size_t capacity, const char *text)
{
    snprintf(why, capacity, "%s", text);
    return ELEXS_NO_FOLDER;
}

static const char through_link[] = "it is a link (a reparse point), and the record is never written through a link";

elexs_folder elexs_record_open_folder(const char *folder, char *why, size_t capacity)
{
    if (!elexs_is_absolute_folder(folder, strlen(folder)))
        return refuse(why, capacity, elexs_no_record_folder_text);
    char device[256];
    if (elexs_refused_file_name(folder, device, sizeof device))
        return refuse(why, capacity, device);
    char path[MAX_PATH * 3];
    if (snprintf(path, sizeof path, "%s", folder) >= (int)sizeof path)
        return refuse(why, capacity, strerror(ENAMETOOLONG));
    const int failure = elexs_make_folders(path);
    if (failure != 0)
        return refuse(why, capacity, strerror(failure));
    wchar_t wide[MAX_PATH * 2];
    if (elexs_wide_path(folder, wide, sizeof wide / sizeof wide[0]) != 0)
        return refuse(why, capacity, strerror(ENAMETOOLONG));
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return refuse(why, capacity, through_link);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse(why, capacity, "it is a file, not a folder");
    /* No delete sharing: the folder cannot be renamed or replaced by a link while it is held. */
    const HANDLE handle = CreateFileW(wide, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return refuse(why, capacity, strerror(elexs_errno_of_windows_error(GetLastError())));
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        && (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(handle);
        return refuse(why, capacity, through_link);
    }
    const elexs_folder opened = elexs_windows_folder(handle, wide);
    if (opened == ELEXS_NO_FOLDER)
        return refuse(why, capacity, strerror(ENOMEM));
    const char *refusal = elexs_record_folder_refusal(opened);
    if (refusal != NULL) {
        elexs_folder_close(opened);
        return refuse(why, capacity, refusal);
    }
    return opened;
}
