#include "report.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

void elexs_report(const char *format, ...)
{
    char line[1024];
    static const char prefix[] = "ELEXS: ";
    memcpy(line, prefix, sizeof prefix - 1);
    size_t length = sizeof prefix - 1;

    va_list arguments;
    va_start(arguments, format);
    const int n = vsnprintf(line + length, sizeof line - length - 1, format, arguments);
    va_end(arguments);
    if (n < 0)
        return;
    length += (size_t)n < sizeof line - length - 1 ? (size_t)n : sizeof line - length - 2;
    line[length++] = '\n';

    /* Whatever goes wrong here (stderr closed, a full pipe) must not disturb the caller. */
    ssize_t written = write(STDERR_FILENO, line, length);
    (void)written;
}
