/* The serial line on Windows: \\.\COMn opened with no sharing (Windows' own exclusive open), set
 * up with SetCommState and read back, read and written with ReadFile and WriteFile under
 * SetCommTimeouts. A wait for input is a ReadFile of one byte that returns as soon as a byte
 * comes or when its timeout ends; that byte is kept here for the next take, so that the rules
 * above see a wait that takes nothing, as poll() is on POSIX. A USB adapter pulled out makes
 * ReadFile, WriteFile or ClearCommError fail: that is the line's loss. */
#include "serial_line.h"

#include "clock.h"
#include "deadline.h"
#include "wide_path.h"

#include <windows.h>
#include <mmsystem.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct windows_line {
    HANDLE handle;
    int has_pending;
    unsigned char pending;
    COMMTIMEOUTS timeouts;
    int timeouts_known;
    /* ClearCommError said input waits, and no ReadFile has taken anything since: bytes leave the
     * driver's queue only through a read, so a take need not ask again. */
    int input_seen;
};

static struct windows_line *line_of(elexs_line line)
{
    return (struct windows_line *)line;
}

static const char no_line[] = "no port is open";

/* The reason for a failed call, in words, with Windows' own text for it. */
static const char *windows_reason(DWORD error)
{
    static char text[256];
    switch (error) {
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY: /* Wine, when the pseudo-terminal behind the port has gone */
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_FILE_NOT_FOUND:
        return "the device hung up or was unplugged";
    default:
        break;
    }
    char system_text[192] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0,
                   system_text, sizeof system_text, NULL);
    system_text[strcspn(system_text, "\r\n")] = '\0';
    snprintf(text, sizeof text, "the line gave an error (Windows error %lu%s%s)", (unsigned long)error,
             system_text[0] != '\0' ? ": " : "", system_text);
    return text;
}

static int set_timeouts(struct windows_line *line, DWORD interval, DWORD multiplier, DWORD constant)
{
    COMMTIMEOUTS wanted = {0};
    wanted.ReadIntervalTimeout = interval;
    wanted.ReadTotalTimeoutMultiplier = multiplier;
    wanted.ReadTotalTimeoutConstant = constant;
    /* A byte that cannot go out within a millisecond is no room now: the rules bound how long a
     * write is retried. */
    wanted.WriteTotalTimeoutMultiplier = 0;
    wanted.WriteTotalTimeoutConstant = 1;
    if (line->timeouts_known && memcmp(&wanted, &line->timeouts, sizeof wanted) == 0)
        return 1;
    if (!SetCommTimeouts(line->handle, &wanted)) {
        line->timeouts_known = 0;
        return 0;
    }
    line->timeouts = wanted;
    line->timeouts_known = 1;
    return 1;
}

/* \\.\COMn for COMn (the only form that reaches COM10 and above); a \\.\ name as it is. */
static int device_name(const char *path, char *name, size_t capacity)
{
    const int prefixed = strncmp(path, "\\\\.\\", 4) == 0;
    const int needed = snprintf(name, capacity, "%s%s", prefixed ? "" : "\\\\.\\", path);
    return needed > 0 && (size_t)needed < capacity ? 0 : ENAMETOOLONG;
}

static int set_up(HANDLE handle, const struct elexs_mode *mode)
{
    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb))
        return ELEXS_OPEN_NOT_A_TERMINAL;
    dcb.BaudRate = (DWORD)mode->speed;
    dcb.ByteSize = (BYTE)mode->data_bits;
    dcb.Parity = mode->parity == 'E' ? EVENPARITY : mode->parity == 'O' ? ODDPARITY : NOPARITY;
    dcb.StopBits = mode->stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = mode->parity != 'N';
    /* No flow control; DTR and RTS raised, as a POSIX open leaves them. */
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    /* A framing or parity error must not stop every later read until it is cleared. */
    dcb.fAbortOnError = FALSE;
    const BOOL set = SetCommState(handle, &dcb);
    /* What the port took, whatever SetCommState said: a speed it cannot do must not go
     * unnoticed. */
    DCB taken;
    memset(&taken, 0, sizeof taken);
    taken.DCBlength = sizeof taken;
    if (!GetCommState(handle, &taken))
        return ELEXS_OPEN_NOT_A_TERMINAL;
    if (taken.BaudRate != dcb.BaudRate)
        return ELEXS_OPEN_SPEED_REFUSED;
    if (!set)
        return EINVAL;
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_RXABORT);
    DWORD errors;
    ClearCommError(handle, &errors, NULL);
    return 0;
}

int elexs_line_open(const char *path, const struct elexs_mode *mode, elexs_line *out)
{
    char name[64];
    if (device_name(path, name, sizeof name) != 0)
        return ENAMETOOLONG;
    wchar_t wide[64];
    const int unwide = elexs_wide_path(name, wide, sizeof wide / sizeof wide[0]);
    if (unwide != 0)
        return unwide;
    /* No sharing: Windows refuses every other open of the port while this one holds it. */
    const HANDLE handle = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        /* A port another program holds is refused as access denied. */
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            return ELEXS_OPEN_BUSY;
        return elexs_errno_of_windows_error(error);
    }
    struct windows_line *line = calloc(1, sizeof *line);
    if (line == NULL) {
        CloseHandle(handle);
        return ENOMEM;
    }
    line->handle = handle;
    int failure = GetFileType(handle) == FILE_TYPE_CHAR ? set_up(handle, mode) : ELEXS_OPEN_NOT_A_TERMINAL;
    if (failure == 0 && !set_timeouts(line, MAXDWORD, 0, 0))
        failure = elexs_errno_of_windows_error(GetLastError());
    if (failure != 0) {
        CloseHandle(handle);
        free(line);
        return failure;
    }
    /* The serial driver's timeouts, and so the read wait, follow the system timer: at 1 ms
     * while a line is open rather than the 15.6 ms tick. */
    timeBeginPeriod(1);
    *out = (elexs_line)line;
    return 0;
}

void elexs_line_close(elexs_line handle)
{
    if (handle == ELEXS_NO_LINE)
        return;
    struct windows_line *line = line_of(handle);
    CloseHandle(line->handle);
    free(line);
    timeEndPeriod(1);
}

/* ClearCommError: what waits in the driver, and whether the line is still there. */
static int look_at_line(struct windows_line *line, COMSTAT *status, const char **reason)
{
    DWORD errors = 0;
    if (!ClearCommError(line->handle, &errors, status)) {
        *reason = windows_reason(GetLastError());
        return 0;
    }
    return 1;
}

long elexs_line_take(elexs_line handle, unsigned char *buffer, size_t capacity, const char **reason)
{
    if (handle == ELEXS_NO_LINE) {
        *reason = no_line;
        return -1;
    }
    struct windows_line *line = line_of(handle);
    size_t taken = 0;
    if (capacity > 0 && line->has_pending) {
        buffer[taken++] = line->pending;
        line->has_pending = 0;
    }
    if (taken == capacity)
        return (long)taken;
    if (!line->input_seen) {
        /* Most takes find nothing (the drain before every command): ClearCommError alone tells
         * so, where a read would cost a switch of the timeouts and back on the next wait. */
        COMSTAT status;
        const char *lost = NULL;
        if (!look_at_line(line, &status, &lost)) {
            if (taken > 0)
                return (long)taken; /* the loss is seen by the next call */
            *reason = lost;
            return -1;
        }
        if (status.cbInQue == 0)
            return (long)taken;
    }
    line->input_seen = 0;
    DWORD got = 0;
    if (!set_timeouts(line, MAXDWORD, 0, 0)
        || !ReadFile(line->handle, buffer + taken, (DWORD)(capacity - taken), &got, NULL)) {
        if (taken > 0)
            return (long)taken; /* the loss is seen by the next call */
        *reason = windows_reason(GetLastError());
        return -1;
    }
    return (long)(taken + got);
}

int elexs_line_put(elexs_line handle, unsigned char byte, const char **reason)
{
    if (handle == ELEXS_NO_LINE) {
        *reason = no_line;
        return -1;
    }
    struct windows_line *line = line_of(handle);
    DWORD written = 0;
    /* WriteFile heeds only the write timeouts, which every setting here gives alike: whatever
     * read timeouts are set stay, for the next wait to find them as it left them. */
    if (!line->timeouts_known && !set_timeouts(line, MAXDWORD, 0, 0)) {
        *reason = windows_reason(GetLastError());
        return -1;
    }
    if (!WriteFile(line->handle, &byte, 1, &written, NULL)) {
        const DWORD error = GetLastError();
        if (error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT)
            return 0;
        *reason = windows_reason(error);
        return -1;
    }
    return written == 1 ? 1 : 0;
}

enum elexs_line_wait elexs_line_wait_input(elexs_line handle, int64_t deadline_ns, const char **reason)
{
    if (handle == ELEXS_NO_LINE) {
        *reason = no_line;
        return ELEXS_LINE_HUNG_UP;
    }
    struct windows_line *line = line_of(handle);
    if (line->has_pending)
        return ELEXS_LINE_READY;
    COMSTAT status;
    if (!look_at_line(line, &status, reason))
        return ELEXS_LINE_HUNG_UP;
    if (status.cbInQue > 0) {
        line->input_seen = 1;
        return ELEXS_LINE_READY;
    }
    const int64_t left = elexs_time_left_ns(deadline_ns);
    if (left == 0)
        return ELEXS_LINE_TIME_UP;
    /* Interval and multiplier at MAXDWORD, a constant: ReadFile returns as soon as one byte has
     * come, or with none when the constant has passed. */
    const DWORD ms = (DWORD)elexs_ms_rounded_up(left);
    DWORD got = 0;
    line->input_seen = 0;
    if (!set_timeouts(line, MAXDWORD, MAXDWORD, ms) || !ReadFile(line->handle, &line->pending, 1, &got, NULL)) {
        *reason = windows_reason(GetLastError());
        return ELEXS_LINE_HUNG_UP;
    }
    if (got == 1) {
        line->has_pending = 1;
        return ELEXS_LINE_READY;
    }
    return ELEXS_LINE_TIME_UP;
}

enum elexs_line_wait elexs_line_wait_output(elexs_line handle, int64_t deadline_ns, const char **reason)
{
    if (handle == ELEXS_NO_LINE) {
        *reason = no_line;
        return ELEXS_LINE_HUNG_UP;
    }
    struct windows_line *line = line_of(handle);
    COMSTAT status;
    if (!look_at_line(line, &status, reason))
        return ELEXS_LINE_HUNG_UP;
    /* The output queue's room is not told; the next put's own millisecond is the wait, and a
     * short pause keeps the retries from spinning. */
    const int64_t left = elexs_time_left_ns(deadline_ns);
    if (left > 0)
        elexs_pause_ns(elexs_earlier_of(left, ELEXS_NS_PER_MS));
    return ELEXS_LINE_READY;
}

int elexs_line_identify(const char *path, elexs_line line, struct elexs_device_identity *identity)
{
    (void)line;
    return device_name(path, identity->name, sizeof identity->name);
}

int elexs_line_same_device(const struct elexs_device_identity *identity, const char *path, char *why,
                           size_t why_capacity)
{
    /* Windows keeps an adapter's COM number for that adapter: the same name is the same
     * device, and whether it is there only its open can tell. */
    (void)identity;
    (void)path;
    if (why_capacity > 0)
        why[0] = '\0';
    return 1;
}

int elexs_line_identity_matches(const struct elexs_device_identity *identity,
                                const struct elexs_device_identity *opened)
{
    return strcmp(identity->name, opened->name) == 0;
}
