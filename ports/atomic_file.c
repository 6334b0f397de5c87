/*
 * Prepares a path for a writer in two steps, first its folders, then a lock file beside it. The
 * order matters, since the lock file lies in the folder that the first step makes. The handle from
 * lock_beside belongs to the caller until release_lock closes it, which frees the lock.
 */
#include "atomic_file.h"

#include "make_folders.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

/* Where path's folder ends (its last separator), or 0 when it has none but its root. */
static size_t folder_end(const char *path)
{
    const size_t root = elexs_path_root_length(path);
    /* With a root of length 1, "/a/b" gives 2, which cuts to "/a"; "/a" gives 0, nothing to make. */
    for (size_t at = strlen(path); at > root; --at) {
        if (elexs_is_separator(path[at - 1]))
            return at - 1;
    }
    return 0;
}

int make_parent_folders(const char *path, unsigned mode)
{
    char folder[FILE_STEPS_PATH_CAPACITY];
    if (snprintf(folder, sizeof folder, "%s", path) >= (int)sizeof folder)
        return ENAMETOOLONG;
    const size_t end = folder_end(folder);
    if (end == 0)
        return 0;
    folder[end] = '\0';
    const int failure = elexs_make_folders(folder, mode);
    return failure != 0 ? failure : steps_folder_check(folder);
}

int lock_beside(const char *path, int wait_ms, steps_handle *lock)
{
    *lock = STEPS_NO_HANDLE;
    char name[FILE_STEPS_PATH_CAPACITY];
    if (snprintf(name, sizeof name, "%s.lock", path) >= (int)sizeof name)
        return ENAMETOOLONG;
    steps_handle handle;
    const int failure = steps_open_lock_file(name, &handle);
    if (failure != 0)
        return failure;
    /* waited counts naps, not measured time: wait_ms 0 tries once, 25 tries at 0, 10, 20 and 30. */
    for (int waited = 0;; waited += 10) {
        const int tried = steps_try_lock(handle);
        if (tried == 0)
            break;
        if ((tried != EWOULDBLOCK && tried != EINTR) || waited >= wait_ms) {
            steps_close(handle);
            return tried;
        }
        steps_nap_ms(10);
    }
    *lock = handle;
    return 0;
}

void release_lock(steps_handle lock)
{
    if (lock != STEPS_NO_HANDLE)
        steps_close(lock);
}
