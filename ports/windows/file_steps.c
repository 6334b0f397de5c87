/* atomic_file.c's steps on Windows: the folder check, and LockFileEx on the lock file. Paths are
 * UTF-8, made wide here. */
#include "file_steps.h"

#include "wide_path.h"

#include <windows.h>

#include <errno.h>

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

static wchar_t g_wide[WIDE];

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
