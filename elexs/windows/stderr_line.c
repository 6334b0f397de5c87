/* The technician's line on Windows. Standard error when the program has one (started from a
 * console, or with its error output sent to a file or a pipe): there at once or not at all, as
 * on POSIX. A program started from the Start menu has none; its lines go to a messages file
 * beside the record, %LOCALAPPDATA%\elexs\messages.log, kept to MESSAGES_LIMIT by moving the
 * full one to messages.old.log. Every line also goes to the debugger's output
 * (OutputDebugString), which DebugView or a debugger shows. */
#include "stderr_line.h"

#include "wide_path.h"

#include <windows.h>

#include <errno.h>
#include <string.h>

enum {
    LINE_LIMIT = 4096,
    MESSAGES_LIMIT = 1 << 20
};

static int write_whole(HANDLE handle, const char *line, size_t length)
{
    DWORD written = 0;
    return WriteFile(handle, line, (DWORD)length, &written, NULL) && written == length;
}

/* Standard error as the process had it when the library was loaded, and whether it was a handle
 * then. One closed by a launcher keeps its number, which Windows gives again to the next handle
 * opened: the serial port's, a record file's. */
static HANDLE error_at_start;
static int error_was_closed;

__attribute__((constructor)) static void note_standard_error(void)
{
    error_at_start = GetStdHandle(STD_ERROR_HANDLE);
    SetLastError(NO_ERROR);
    error_was_closed = error_at_start == NULL || error_at_start == INVALID_HANDLE_VALUE
                       || (GetFileType(error_at_start) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR);
}

/* To standard error if there is one: 1 when it was there (the line went or was dropped). */
static int to_standard_error(const char *line, size_t length)
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == NULL || error == INVALID_HANDLE_VALUE || (error == error_at_start && error_was_closed))
        return 0;
    switch (GetFileType(error)) {
    case FILE_TYPE_CHAR:
    case FILE_TYPE_DISK:
        /* A handle no more (Wine's for a Linux descriptor 2 that was closed): none. */
        return write_whole(error, line, length) || GetLastError() != ERROR_INVALID_HANDLE;
    case FILE_TYPE_PIPE:
        /* A pipe nobody empties would hold the caller: the line goes only into room there is;
         * a pipe whose room cannot be told is passed by, for the messages file. */
        switch (elexs_pipe_has_room(error, length)) {
        case 1:
            write_whole(error, line, length);
            return 1;
        case 0:
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

static void to_messages_file(const char *line, size_t length)
{
    char folder[MAX_PATH * 3];
    elexs_environment_folder(L"LOCALAPPDATA", folder, sizeof folder);
    if (folder[0] == '\0')
        return;
    wchar_t wide_folder[MAX_PATH * 2];
    if (elexs_wide_path(folder, wide_folder, MAX_PATH) != 0)
        return;
    wchar_t file[MAX_PATH * 2], old[MAX_PATH * 2];
    wcscat(wide_folder, L"\\elexs");
    CreateDirectoryW(wide_folder, NULL);
    wcscpy(file, wide_folder);
    wcscat(file, L"\\messages.log");
    wcscpy(old, wide_folder);
    wcscat(old, L"\\messages.old.log");
    const DWORD attributes = GetFileAttributesW(file);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return; /* never written through a link */
    HANDLE handle = CreateFileW(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size;
    if (GetFileSizeEx(handle, &size) && size.QuadPart > MESSAGES_LIMIT) {
        CloseHandle(handle);
        MoveFileExW(file, old, MOVEFILE_REPLACE_EXISTING);
        handle = CreateFileW(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
        if (handle == INVALID_HANDLE_VALUE)
            return;
    }
    /* Local time in front, as the messages file is read on its own. */
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    const int stamp_length = GetDateFormatA(LOCALE_INVARIANT, 0, &now, "yyyy'-'MM'-'dd", stamp, sizeof stamp);
    char dated[LINE_LIMIT + 64];
    size_t at = 0;
    if (stamp_length > 1) {
        memcpy(dated, stamp, (size_t)stamp_length - 1);
        at = (size_t)stamp_length - 1;
        char clock[16];
        const int clock_length = GetTimeFormatA(LOCALE_INVARIANT, TIME_FORCE24HOURFORMAT, &now, "'T'HH':'mm':'ss' '",
                                                clock, sizeof clock);
        if (clock_length > 1) {
            memcpy(dated + at, clock, (size_t)clock_length - 1);
            at += (size_t)clock_length - 1;
        }
    }
    memcpy(dated + at, line, length);
    write_whole(handle, dated, at + length);
    CloseHandle(handle);
}

void elexs_write_stderr_line(const char *text, size_t length)
{
    const int saved_errno = errno; /* a caller may still look at the failure it reports */
    const DWORD saved_error = GetLastError();
    if (length > LINE_LIMIT - 2)
        length = LINE_LIMIT - 2;
    char line[LINE_LIMIT];
    memcpy(line, text, length);
    line[length] = '\n';
    line[length + 1] = '\0';
    OutputDebugStringA(line);
    if (!to_standard_error(line, length + 1))
        to_messages_file(line, length + 1);
    SetLastError(saved_error);
    errno = saved_errno;
}
