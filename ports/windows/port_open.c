/*
 * Finds a COM port's state by opening it and closing it at once, then sorts the outcome into four
 * results. Only an error outside the expected ones is turned into text through windows_words, and
 * describe_port_open adds that text to its own words for PORT_UNOPENABLE alone.
 */
#include "port_open.h"

#include <windows.h>

#include <stdio.h>
#include <wchar.h>

static void windows_words(DWORD error, char *text, size_t capacity)
{
    wchar_t words[512];
    /* Inserts are ignored because no arguments are passed to fill them. */
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                   error, 0, words, sizeof words / sizeof words[0], NULL);
    char utf8[1024] = "";
    if (n > 0) {
        DWORD end = n;
        /* System messages end in a full stop and a line break: "Access is denied.\r\n" becomes
           "Access is denied", ready for the error number behind it. */
        while (end > 0 && (words[end - 1] == L'\r' || words[end - 1] == L'\n' || words[end - 1] == L'.'
                           || words[end - 1] == L' '))
            --end;
        words[end] = L'\0';
        if (WideCharToMultiByte(CP_UTF8, 0, words, -1, utf8, sizeof utf8, NULL, NULL) <= 0)
            utf8[0] = '\0';
    }
    snprintf(text, capacity, utf8[0] != '\0' ? "%s (Windows error %lu)" : "%sWindows error %lu",
             utf8, (unsigned long)error);
}

enum port_open_result try_port_open(unsigned number, char *why, size_t capacity)
{
    if (capacity > 0)
        why[0] = '\0';
    wchar_t name[24];
    swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\COM%u", number);
    const HANDLE port = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0,
                                    NULL);
    if (port != INVALID_HANDLE_VALUE) {
        CloseHandle(port);
        return PORT_FREE;
    }
    /* Read before any other Windows call can replace it. */
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return PORT_IN_USE;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return PORT_ABSENT;
    default:
        windows_words(error, why, capacity);
        return PORT_UNOPENABLE;
    }
}

void describe_port_open(enum port_open_result result, const char *why, char *text, size_t capacity)
{
    switch (result) {
    case PORT_FREE:
        snprintf(text, capacity, "free");
        return;
    case PORT_IN_USE:
        snprintf(text, capacity, "in use by another program");
        return;
    case PORT_ABSENT:
        snprintf(text, capacity, "not there now");
        return;
    case PORT_UNOPENABLE:
        break;
    }
    snprintf(text, capacity, "cannot be opened: %s", why);
}
