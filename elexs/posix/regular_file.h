/* Reading a regular file already opened, so that what is judged of the open descriptor (the
 * machine's files, machine_trust.c) is what is read. */
#ifndef ELEXS_POSIX_REGULAR_FILE_H
#define ELEXS_POSIX_REGULAR_FILE_H

#include <stddef.h>

/* As elexs_read_regular_file (files.h) from the descriptor fd, which it closes. */
int elexs_read_open_regular_file(int fd, size_t limit, char **text, size_t *size);

#endif
