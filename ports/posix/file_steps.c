/* atomic_file.c's steps on POSIX: mkostemp in the file's folder, fsync, rename, and an flock on
 * the lock file. */
#include "file_steps.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int steps_make_folder(const char *path, unsigned mode)
{
    return mkdir(path, mode) == 0 ? 0 : errno;
}

int steps_folder_check(const char *path)
{
    struct stat made;
    if (stat(path, &made) != 0)
        return errno;
    return S_ISDIR(made.st_mode) ? 0 : ENOTDIR;
}

int steps_new_file(const char *path, size_t folder_length, struct new_file *file)
{
    file->handle = STEPS_NO_HANDLE;
    if (snprintf(file->temporary, sizeof file->temporary, "%.*s/.ports.XXXXXX", (int)folder_length,
                 path)
        >= (int)sizeof file->temporary)
        return ENAMETOOLONG;
    file->mode = 0644;
    struct stat old;
    if (stat(path, &old) == 0 && S_ISREG(old.st_mode))
        file->mode = old.st_mode & 07777;
    const int fd = mkostemp(file->temporary, O_CLOEXEC);
    if (fd < 0)
        return errno;
    file->handle = fd;
    return 0;
}

int steps_write(struct new_file *file, const char *bytes, size_t size)
{
    const int fd = (int)file->handle;
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        bytes += n;
        size -= (size_t)n;
    }
    return fchmod(fd, (mode_t)file->mode) == 0 ? 0 : errno;
}

int steps_close_on_disk(struct new_file *file)
{
    const int fd = (int)file->handle;
    int failure = fsync(fd) == 0 ? 0 : errno;
    file->handle = STEPS_NO_HANDLE;
    if (close(fd) != 0 && failure == 0)
        failure = errno;
    return failure;
}

int steps_rename_over(struct new_file *file, const char *path)
{
    return rename(file->temporary, path) == 0 ? 0 : errno;
}

void steps_discard(struct new_file *file)
{
    if (file->handle != STEPS_NO_HANDLE)
        close((int)file->handle);
    file->handle = STEPS_NO_HANDLE;
    unlink(file->temporary);
}

void steps_sync_folder(const char *folder)
{
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

int steps_open_lock_file(const char *name, steps_handle *lock)
{
    /* Read-only is enough for flock, for one who may not write a lock file someone else made. */
    const int flags = O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    int fd = open(name, O_RDWR | flags, 0644);
    if (fd < 0 && errno == EACCES)
        fd = open(name, O_RDONLY | flags, 0644);
    if (fd < 0)
        return errno;
    *lock = fd;
    return 0;
}

int steps_try_lock(steps_handle lock)
{
    return flock((int)lock, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

void steps_close(steps_handle handle)
{
    close((int)handle);
}

void steps_nap_ms(int ms)
{
    const struct timespec nap = {ms / 1000, (long)(ms % 1000) * 1000 * 1000};
    nanosleep(&nap, NULL);
}
