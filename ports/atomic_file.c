/*
 * Replaces files atomically and serialises their writers, reporting failures as errno values
 * rather than printing them. A writer that edits an existing file takes lock_beside first, reads,
 * calls replace_file and only then closes the lock descriptor; replacing without the lock keeps
 * readers consistent but can lose another writer's edit. make_parent_folders has to come before
 * both when the folder may be missing, since neither creates it.
 */
#include "atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int make_parent_folders(const char *path, unsigned mode)
{
    char folder[PATH_MAX];
    if (snprintf(folder, sizeof folder, "%s", path) >= (int)sizeof folder)
        return ENAMETOOLONG;
    char *slash = strrchr(folder, '/');
    if (slash == NULL || slash == folder)
        return 0;
    *slash = '\0';
    /* Cuts the path at each slash in turn: for "/a/b/ports", folder is "/a/b", so "/a" is made
       first and then "/a/b". Starting at folder + 1 keeps a leading slash from yielding an empty
       name. */
    for (char *p = folder + 1; ; ++p) {
        const int end = *p == '\0';
        if (*p == '/' || end) {
            *p = '\0';
            if (mkdir(folder, mode) != 0 && errno != EEXIST)
                return errno;
            if (end)
                break;
            *p = '/';
        }
    }
    /* EEXIST above also covers a regular file of that name, so the last component is checked to be
       a folder. */
    struct stat made;
    if (stat(folder, &made) != 0)
        return errno;
    return S_ISDIR(made.st_mode) ? 0 : ENOTDIR;
}

static int write_all(int fd, const char *text, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        text += n;
        size -= (size_t)n;
    }
    return 0;
}

int replace_file(const char *path, const char *text, size_t size)
{
    char folder[PATH_MAX];
    char temporary[PATH_MAX];
    if (snprintf(folder, sizeof folder, "%s", path) >= (int)sizeof folder)
        return ENAMETOOLONG;
    const char *parent = dirname(folder);
    /* The same folder means the same file system, without which rename would fail with EXDEV. */
    if (snprintf(temporary, sizeof temporary, "%s/.ports.XXXXXX", parent) >= (int)sizeof temporary)
        return ENAMETOOLONG;

    mode_t mode = 0644;
    struct stat old;
    if (stat(path, &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;

    const int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0)
        return errno;
    int failure = write_all(fd, text, size);
    /* mkostemp creates the file with mode 0600, so the wanted mode is set explicitly, unaffected
       by the umask. */
    if (failure == 0 && fchmod(fd, mode) != 0)
        failure = errno;
    /* Flushed before the rename, or a crash could leave the new name pointing at incomplete
       content. */
    if (failure == 0 && fsync(fd) != 0)
        failure = errno;
    if (close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && rename(temporary, path) != 0)
        failure = errno;
    if (failure != 0) {
        unlink(temporary);
        return failure;
    }
    /* The rename itself is only on disk once the folder is. */
    const int folder_fd = open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    /* A failure here is not reported, because the new content is already in place under path. */
    if (folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
    return 0;
}

int lock_beside(const char *path, int wait_ms, int *lock)
{
    *lock = -1;
    char name[PATH_MAX];
    if (snprintf(name, sizeof name, "%s.lock", path) >= (int)sizeof name)
        return ENAMETOOLONG;
    /* Read-only is enough for flock, for one who may not write a lock file someone else made. */
    const int flags = O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    int fd = open(name, O_RDWR | flags, 0644);
    if (fd < 0 && errno == EACCES)
        fd = open(name, O_RDONLY | flags, 0644);
    if (fd < 0)
        return errno;
    const struct timespec nap = {0, 10 * 1000 * 1000};
    /* With wait_ms 25 the lock is tried at 0, 10, 20 and 30 ms before giving up; with 0 it is
       tried once. */
    for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += 10) {
        const int failure = errno;
        if ((failure != EWOULDBLOCK && failure != EINTR) || waited >= wait_ms) {
            close(fd);
            return failure;
        }
        nanosleep(&nap, NULL);
    }
    *lock = fd;
    return 0;
}
