/*
 * Tells what is at a path from stat and lstat alone.
 */
#include "device_probe.h"

#include "device_node.h"

#include <errno.h>
#include <stddef.h>
#include <sys/stat.h>

enum device_presence probe_device(const char *path, const char **kind, int *failure)
{
    struct stat node;
    *kind = NULL;
    *failure = 0;
    if (stat(path, &node) != 0) {
        *failure = errno;
        /* ENOTDIR counts as missing too: a part before the last is no folder, so nothing can be at
           that path. */
        return errno == ENOENT || errno == ENOTDIR ? DEVICE_MISSING : DEVICE_UNKNOWN;
    }
    *kind = non_terminal_kind(&node);
    return *kind != NULL ? DEVICE_NO_PORT : DEVICE_THERE;
}

int is_symbolic_link(const char *path)
{
    struct stat link;
    return lstat(path, &link) == 0 && S_ISLNK(link.st_mode);
}
