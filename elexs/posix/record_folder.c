#include "record_folder.h"

#include "descriptor.h"
#include "files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int elexs_make_folders(char *path)
{
    for (char *slash = strchr(path + 1, '/'); slash != NULL; slash = strchr(slash + 1, '/')) {
        *slash = '\0';
        const int made = mkdir(path, 0700) == 0 || errno == EEXIST;
        *slash = '/';
        if (!made)
            return errno;
    }
    if (mkdir(path, 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

static int refuse(char *why, size_t capacity, const char *text)
{
    snprintf(why, capacity, "%s", text);
    return -1;
}

elexs_folder elexs_record_open_folder(const char *folder, char *why, size_t capacity)
{
    if (folder[0] != '/')
        return refuse(why, capacity, elexs_no_record_folder_text);
    char path[4096];
    if (snprintf(path, sizeof path, "%s", folder) >= (int)sizeof path)
        return refuse(why, capacity, strerror(ENAMETOOLONG));
    const int failure = elexs_make_folders(path);
    if (failure != 0)
        return refuse(why, capacity, strerror(failure));
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int opening = errno;
        struct stat found;
        if (lstat(folder, &found) == 0 && S_ISLNK(found.st_mode))
            return refuse(why, capacity,
                          "it is a symbolic link, and the record is never written through a link");
        if (opening == ENOTDIR)
            return refuse(why, capacity, "it is a file, not a folder");
        return refuse(why, capacity, strerror(opening));
    }
    const char *refusal = elexs_record_folder_refusal(fd);
    if (refusal != NULL) {
        close(fd);
        return refuse(why, capacity, refusal);
    }
    const int moved = elexs_off_standard_streams(fd);
    if (moved < 0)
        return refuse(why, capacity, strerror(errno)); /* no descriptor above 2 */
    return moved;
}
