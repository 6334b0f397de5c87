/*
 * Classifies a path from a stat result the caller already has: pseudo-terminal slaves by their
 * major number, other character devices by the class sysfs links them to, and the rest by file
 * type.
 */
#include "device_node.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/sysmacros.h>
#include <unistd.h>

/* The kernel's majors for pseudo-terminal slaves (Documentation/admin-guide/devices.txt). */
enum { FIRST_PTY_SLAVE_MAJOR = 136, LAST_PTY_SLAVE_MAJOR = 143 };

int is_terminal_node(const struct stat *node)
{
    if (!S_ISCHR(node->st_mode))
        return 0;
    const unsigned kind = major(node->st_rdev);
    if (kind >= FIRST_PTY_SLAVE_MAJOR && kind <= LAST_PTY_SLAVE_MAJOR)
        return 1;
    char link[64];
    char target[PATH_MAX];
    /* For device 4:64 this reads "/sys/dev/char/4:64/subsystem"; a target ending in "/tty" makes
       it a terminal. */
    snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", kind, minor(node->st_rdev));
    /* readlink adds no terminator, so one byte is kept back for it. */
    const ssize_t n = readlink(link, target, sizeof target - 1);
    /* Without a sysfs entry the class is unknown, and the node counts as no terminal. */
    if (n <= 0)
        return 0;
    target[n] = '\0';
    const char *slash = strrchr(target, '/');
    return strcmp(slash != NULL ? slash + 1 : target, "tty") == 0;
}

const char *non_terminal_kind(const struct stat *node)
{
    if (is_terminal_node(node))
        return NULL;
    switch (node->st_mode & S_IFMT) {
    case S_IFDIR: return "a folder";
    case S_IFREG: return "a regular file";
    case S_IFIFO: return "a named pipe";
    case S_IFSOCK: return "a socket";
    case S_IFBLK: return "a block device";
    case S_IFCHR: return "a device of another kind";
    default: return "no device";
    }
}
