/* atomic_file.c's steps on Windows: a file made new (CREATE_NEW) in the file's folder, written
 * through to the disk, and moved over the old one by MoveFileExW, which replaces a link itself;
 * the lock file's lock is LockFileEx's. Paths are UTF-8, made wide here. */
#include "file_steps.h"

#include "wide_path.h"

#include <windows.h>

#include <errno.h>
#include <stdio.h>

enum { WIDE = 32768 };

static int last_errno(void)
{
    return elexs_errno_of_windows_error(GetLastError());
}

/* path into a wide buffer of the caller's (WIDE characters): 0 or an errno value. */
static int wide(const char *path, wchar_t *into)
{
    return elexs_wide_path(path, into, WIDE);
}

static wchar_t g_wide[WIDE], g_other[WIDE];

int steps_make_folder(const char *path, unsigned mode)
{
    (void)mode; /* a new folder takes its rights from the one it is in */
    const int failure = wide(path, g_wide);
    if (failure != 0)
        return failure;
    return CreateDirectoryW(g_wide, NULL) ? 0 : last_errno();
}

int steps_folder_check(const char *path)
{
    const int failure = wide(path, g_wide);
    if (failure != 0)
        return failure;
    const DWORD attributes = GetFileAttributesW(g_wide);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return last_errno();
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? 0 : ENOTDIR;
}

int steps_new_file(const char *path, size_t folder_length, struct new_file *file)
{
    file->handle = STEPS_NO_HANDLE;
    file->mode = 0;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        if (snprintf(file->temporary, sizeof file->temporary, "%.*s\\.ports.%lu.%lu.%u",
                     (int)folder_length, path, (unsigned long)GetCurrentProcessId(),
                     (unsigned long)GetTickCount(), attempt)
            >= (int)sizeof file->temporary)
            return ENAMETOOLONG;
        const int failure = wide(file->temporary, g_wide);
        if (failure != 0)
            return failure;
        const HANDLE handle = CreateFileW(g_wide, GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, NULL);
        if (handle != INVALID_HANDLE_VALUE) {
            file->handle = (steps_handle)handle;
            return 0;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return last_errno();
    }
    return EEXIST;
}

int steps_write(struct new_file *file, const char *bytes, size_t size)
{
    while (size > 0) {
        const DWORD piece = size > 1u << 20 ? 1u << 20 : (DWORD)size;
        DWORD written = 0;
        if (!WriteFile((HANDLE)file->handle, bytes, piece, &written, NULL))
            return last_errno();
        bytes += written;
        size -= written;
    }
    return 0;
}

int steps_close_on_disk(struct new_file *file)
{
    const HANDLE handle = (HANDLE)file->handle;
    int failure = FlushFileBuffers(handle) ? 0 : last_errno();
    file->handle = STEPS_NO_HANDLE;
    if (!CloseHandle(handle) && failure == 0)
        failure = last_errno();
    return failure;
}

int steps_rename_over(struct new_file *file, const char *path)
{
    int failure = wide(file->temporary, g_wide);
    if (failure == 0)
        failure = wide(path, g_other);
    if (failure != 0)
        return failure;
    return MoveFileExW(g_wide, g_other, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : last_errno();
}

void steps_discard(struct new_file *file)
{
    if (file->handle != STEPS_NO_HANDLE)
        CloseHandle((HANDLE)file->handle);
    file->handle = STEPS_NO_HANDLE;
    if (wide(file->temporary, g_wide) == 0)
        DeleteFileW(g_wide);
}

void steps_sync_folder(const char *folder)
{
    (void)folder; /* MOVEFILE_WRITE_THROUGH has put the move on the disk */
}

int steps_open_lock_file(const char *name, steps_handle *lock)
{
    const int failure = wide(name, g_wide);
    if (failure != 0)
        return failure;
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    /* Read is enough for the lock, for one who may not write a lock file someone else made. */
    HANDLE handle = CreateFileW(g_wide, GENERIC_READ | GENERIC_WRITE, sharing, NULL, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle = CreateFileW(g_wide, GENERIC_READ, sharing, NULL, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return last_errno();
    *lock = (steps_handle)handle;
    return 0;
}

int steps_try_lock(steps_handle lock)
{
    OVERLAPPED at = {0};
    if (LockFileEx((HANDLE)lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return 0;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                       : elexs_errno_of_windows_error(error);
}

void steps_close(steps_handle handle)
{
    CloseHandle((HANDLE)handle);
}

void steps_nap_ms(int ms)
{
    Sleep((DWORD)ms);
}
