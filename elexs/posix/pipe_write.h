/* A write into a pipe whose reader may have gone, on POSIX. */
#ifndef ELEXS_PIPE_WRITE_H
#define ELEXS_PIPE_WRITE_H

#include <sys/types.h>
#include <sys/uio.h>

/* writev() of parts to fd with SIGPIPE held back on this thread, for a pipe whose reader has
 * gone: the signal that write raised is taken off again before the mask is put back, unless one
 * was already pending for the program. What could not be written is lost. writev()'s result. */
ssize_t elexs_write_without_sigpipe(int fd, const struct iovec *parts, int count);

#endif
