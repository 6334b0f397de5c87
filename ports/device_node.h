/* What a path in a ports file leads to, told from its inode and sysfs without opening it: opening
 * a serial port can raise its DTR and RTS lines, which resets some devices. */
#ifndef VELORIN_PORTS_DEVICE_NODE_H
#define VELORIN_PORTS_DEVICE_NODE_H

#include <sys/stat.h>

/* 1 when node is a terminal's device node: its class is tty, or it is a pseudo-terminal's slave,
 * which sysfs does not list. */
int is_terminal_node(const struct stat *node);

/* What node is instead of a terminal, for "<path> is <kind>, not a serial device": "a folder",
 * "a regular file", ...; NULL when it is a terminal. */
const char *non_terminal_kind(const struct stat *node);

#endif
