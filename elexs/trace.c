#include "trace.h"

#include "report.h"
#include "settings.h"
#include "text.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int trace_fd = -1;
static int looked = 0;
/* The file named by ELEXS_TRACE when it was last looked at, opened or not: a file that cannot
 * be opened is warned about once, not at every call. */
static char trace_path[ELEXS_DEVICE_PATH_CAPACITY];

static void stop_tracing(void)
{
    if (trace_fd >= 0)
        close(trace_fd);
    trace_fd = -1;
    trace_path[0] = '\0';
}

void elexs_trace_refresh(void)
{
    looked = 1;
    const char *path = getenv("ELEXS_TRACE");
    if (path == NULL || *path == '\0') {
        stop_tracing();
        return;
    }
    if (strcmp(path, trace_path) == 0)
        return;
    stop_tracing();

    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_escape(path, shown, sizeof shown);
    if (strlen(path) >= sizeof trace_path) {
        elexs_report("cannot write the trace file %s: the path is too long; tracing is off", shown);
        return;
    }
    memcpy(trace_path, path, strlen(path) + 1);
    trace_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    if (trace_fd < 0)
        elexs_report("cannot write the trace file %s: %s; tracing is off", shown, strerror(errno));
}

void elexs_trace(int64_t at_ns, const char *routine, const char *argument, const int *result)
{
    if (!looked)
        elexs_trace_refresh();
    if (trace_fd < 0)
        return;

    char result_text[16] = "";
    if (result != NULL)
        snprintf(result_text, sizeof result_text, " -> %d", *result);
    char line[64 + ELEXS_ESCAPED_CAPACITY];
    int length = snprintf(line, sizeof line, "%lld.%06lld %s%s%s%s\n",
                          (long long)(at_ns / 1000000000), (long long)(at_ns % 1000000000 / 1000),
                          routine, argument != NULL ? " " : "", argument != NULL ? argument : "",
                          result_text);
    if (length < 0)
        return;
    if ((size_t)length >= sizeof line) {
        length = (int)sizeof line - 1;
        line[length - 1] = '\n';
    }

    /* O_APPEND and one write() per line: lines of two processes sharing a file stay whole. A
     * full disk loses trace lines, never the caller's call. */
    ssize_t written = write(trace_fd, line, (size_t)length);
    (void)written;
}
