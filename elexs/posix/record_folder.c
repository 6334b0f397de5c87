/*
 * Opens a folder, refusing a link as the path's last part, and returns a descriptor above 2.
 */
#include "record_folder.h"

#include "descriptor.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

elexs_folder elexs_record_folder_hold(const char *folder, int *failure)
{
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        /* Kept before lstat can change errno; with O_DIRECTORY a link may fail as ENOTDIR, hence
           the ELOOP. */
        const int opening = errno;
        struct stat found;
        *failure = lstat(folder, &found) == 0 && S_ISLNK(found.st_mode) ? ELOOP : opening;
        return ELEXS_NO_FOLDER;
    }
    const int moved = elexs_off_standard_streams(fd);
    if (moved < 0) {
        *failure = errno; /* no descriptor above 2 */
        return ELEXS_NO_FOLDER;
    }
    return moved;
}
