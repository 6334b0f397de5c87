#include "trace.h"

#include "report.h"
#include "settings.h"
#include "text.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int trace_fd = -1;
static int trace_is_pipe = 0;
static int looked = 0;
/* The file named by ELEXS_TRACE when it was last looked at, opened or not: a file that cannot
 * be opened is warned about once, not at every call. */
static char trace_path[ELEXS_DEVICE_PATH_CAPACITY];

static void stop_tracing(void)
{
    if (trace_fd >= 0)
        close(trace_fd);
    trace_fd = -1;
    trace_is_pipe = 0;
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
    /* O_NONBLOCK: a FIFO nobody reads must neither hang the open nor, later, a call. */
    trace_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (trace_fd < 0) {
        elexs_report("cannot write the trace file %s: %s; tracing is off", shown, strerror(errno));
        return;
    }
    struct stat info;
    trace_is_pipe = fstat(trace_fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

/* A trace into a pipe whose reader has gone (ELEXS_TRACE=/dev/stderr under `| less`, quit)
 * would raise SIGPIPE and end the program. The signal is held back around the write, and one it
 * raised is taken off again, unless one was already pending for the program. */
static void write_line(const char *line, size_t length)
{
    if (!trace_is_pipe) {
        ssize_t written = write(trace_fd, line, length);
        (void)written;
        return;
    }
    sigset_t pipe_signal, previous, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigpending(&pending);
    const int already_pending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    if (write(trace_fd, line, length) < 0 && errno == EPIPE && !already_pending) {
        const struct timespec no_wait = {0, 0};
        while (sigtimedwait(&pipe_signal, NULL, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, NULL);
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
    write_line(line, (size_t)length);
}
