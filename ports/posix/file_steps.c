/* atomic_file.c's steps on POSIX: the folder check, and an flock on the lock file. */
#include "file_steps.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int steps_folder_check(const char *path)
{
    struct stat made;
    if (stat(path, &made) != 0)
        return errno;
    return S_ISDIR(made.st_mode) ? 0 : ENOTDIR;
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
