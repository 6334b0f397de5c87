/* The programs that hold a device, found without opening it (an open can raise DTR and RTS and
 * reset the device): the flock locks in /proc/locks, which show every program's lock (the
 * serial-link library locks the port it opens), and the open files in /proc/<pid>/fd, which show
 * the programs this user may look into (all of them for root). */
#ifndef VELORIN_PORTS_HOLDERS_H
#define VELORIN_PORTS_HOLDERS_H

#include <stddef.h>
#include <sys/types.h>

struct holder {
    pid_t pid;
    int locked;    /* holds an flock lock on it */
    int open;      /* has it open, as far as this user can see */
    char name[32]; /* the program's name, "" when hidden */
};

/* Up to capacity holders of path other than this process; gives how many were found. */
size_t find_holders(const char *path, struct holder *holders, size_t capacity);

/* "velorin (pid 812, locked), velorin-devsim (pid 800)" into text. */
void describe_holders(const struct holder *holders, size_t count, char *text, size_t capacity);

#endif
