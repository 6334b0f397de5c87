/*
 * Formats a message behind a fixed prefix in a stack buffer and hands it over as one line.
 */
#include "report.h"

#include "stderr_line.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

void elexs_report(const char *format, ...)
{
    char line[1024];
    static const char prefix[] = "ELEXS: ";
    memcpy(line, prefix, sizeof prefix - 1);
    const size_t room = sizeof line - (sizeof prefix - 1);

    va_list arguments;
    va_start(arguments, format);
    const int n = vsnprintf(line + sizeof prefix - 1, room, format, arguments);
    va_end(arguments);
    if (n < 0)
        return;
    /* vsnprintf gives the uncut length: 2000 bytes into a room of 1017 count as 1016, without the
       zero. */
    const size_t length = sizeof prefix - 1 + ((size_t)n < room ? (size_t)n : room - 1);
    elexs_write_stderr_line(line, length);
}
