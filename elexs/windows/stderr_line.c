/* The technician's line on Windows. Standard error when the program has one (started from a
 * console, or with its error output sent to a file or a pipe): there at once or not at all, as
 * on POSIX. A program started from the Start menu has none; its lines go to the messages file
 * (messages_file.h) beside the record, %LOCALAPPDATA%\elexs\messages.log. Every line also goes
 * to the debugger's output (OutputDebugString), which DebugView or a debugger shows. */
#include "stderr_line.h"

#include "messages_file.h"
#include "wide_path.h"

#include <windows.h>

#include <errno.h>
#include <string.h>

enum { LINE_LIMIT = 4096 };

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
        elexs_messages_file_append(line, length + 1);
    SetLastError(saved_error);
    errno = saved_errno;
}
