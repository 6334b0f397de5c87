/* Every descriptor the library keeps open (the port, the line log, the record's folder and
 * file) stays off 0, 1 and 2. A program that runs with standard input, output or error closed
 * would otherwise find it there, and whatever it or a library writes to standard output or error
 * would go into the line log or down the line. */
#ifndef ELEXS_DESCRIPTOR_H
#define ELEXS_DESCRIPTOR_H

/* fd when it is 3 or above (or negative: a failed open passes through); else a copy of it at 3
 * or above, close-on-exec, and fd closed. -1 with errno set when no copy can be made, fd being
 * closed then too. */
int elexs_off_standard_streams(int fd);

#endif
