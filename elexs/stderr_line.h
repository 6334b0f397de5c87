/* One line for the operator on standard error, written so that it can never hold or end the
 * caller: standard error belongs to whoever started the program (a terminal, a pager nobody
 * scrolls, the journal's socket, nothing at all) and may be full, gone or closed.
 *
 * The line goes out only when poll() finds room at once, in one write of at most PIPE_BUF bytes,
 * which a pipe with room takes whole; otherwise it is dropped. The descriptor's flags are never
 * changed: the open file is shared with other processes, whose writes O_NONBLOCK would break. A
 * reader that goes away meanwhile raises no SIGPIPE. Used by the library and by the program, so
 * that every message of the process follows the same rule. */
#ifndef ELEXS_STDERR_LINE_H
#define ELEXS_STDERR_LINE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the length bytes of text and a '\n' to standard error, or nothing. A text longer than
 * the line can be is cut, and still ends its line. */
void elexs_write_stderr_line(const char *text, size_t length);

#ifdef __cplusplus
}
#endif

#endif
