/*
 * Stands between the library's UTF-8 paths and errno values and the wide strings and error codes
 * of Windows. Paths go to wide form for the file calls, and folders from the environment come back
 * as UTF-8. The functions do not depend on one another, and the only state kept between calls is
 * the looked-up ntdll function that tells a pipe's free room.
 */
#include "wide_path.h"

#include <windows.h>

#include <errno.h>
#include <stdio.h>

int elexs_wide_path(const char *path, wchar_t *wide, size_t capacity)
{
    /* With a size of 0 MultiByteToWideChar only counts and returns a positive number, which would
       pass for success with nothing written. */
    if (capacity == 0)
        return ENAMETOOLONG;
    if (capacity > 32767)
        capacity = 32767;
    /* The length -1 takes in the terminating null, so capacity must have room for it too.
       Malformed UTF-8 fails instead of being replaced, and ends as EILSEQ. */
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, (int)capacity);
    if (n > 0)
        return 0;
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EILSEQ;
}

void elexs_environment_folder(const wchar_t *variable, char *path, size_t capacity)
{
    if (capacity == 0)
        return;
    path[0] = '\0';
    wchar_t wide[MAX_PATH * 4];
    const DWORD n = GetEnvironmentVariableW(variable, wide, sizeof wide / sizeof wide[0]);
    /* 0 is unset or empty. A value that does not fit gives the size it needs, so n at or above the
       buffer's size means wide was not filled. */
    if (n == 0 || n >= sizeof wide / sizeof wide[0])
        return;
    /* A folder the library writes into must not depend on the folder one started in. */
    const int absolute = (n >= 3 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/'))
                         || (n >= 2 && wide[0] == L'\\' && wide[1] == L'\\');
    /* C:logs is refused as well: it has a drive but no separator after the colon, so it would
       follow that drive's current folder. */
    if (!absolute)
        return;
    const int written = WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, (int)capacity, NULL, NULL);
    /* A conversion that runs out of room may leave part of the text without a null; path is
       emptied again for the caller. */
    if (written <= 0)
        path[0] = '\0';
}

int elexs_errno_of_windows_error(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
        return ENODEV;
    default:
        return EIO;
    }
}

/* FilePipeLocalInformation of NtQueryInformationFile, as ntifs.h has it. */
typedef struct {
    ULONG NamedPipeType;
    ULONG NamedPipeConfiguration;
    ULONG MaximumInstances;
    ULONG CurrentInstances;
    ULONG InboundQuota;
    ULONG ReadDataAvailable;
    ULONG OutboundQuota;
    /* The one field read here. The seven before it put it at byte 28, so they must stay, in this
       order. */
    ULONG WriteQuotaAvailable;
    ULONG NamedPipeState;
    ULONG NamedPipeEnd;
} pipe_local_information;

typedef struct {
    union {
        LONG Status;
        PVOID Pointer;
    };
    ULONG_PTR Information;
} io_status_block;

typedef LONG(NTAPI *query_information_file)(HANDLE, io_status_block *, PVOID, ULONG, int);

int elexs_pipe_has_room(HANDLE pipe, size_t length)
{
    static query_information_file query;
    /* Set before the lookup, so a failed one is not repeated: query stays NULL and every later
       call gives -1. */
    static int looked;
    if (!looked) {
        looked = 1;
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (ntdll != NULL)
            query = (query_information_file)(void (*)(void))GetProcAddress(ntdll, "NtQueryInformationFile");
    }
    if (query == NULL)
        return -1;
    pipe_local_information information;
    io_status_block status;
    /* A negative NTSTATUS is a failure, and the room is then unknown, not zero. */
    if (query(pipe, &status, &information, sizeof information, 24 /* FilePipeLocalInformation */) < 0)
        return -1;
    return information.WriteQuotaAvailable >= length;
}
