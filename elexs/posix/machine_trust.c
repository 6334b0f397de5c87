/* Who may change a machine's file or folder on POSIX, from the owner and mode of what was
 * opened: as strict as sshd's StrictModes. Owned by root, or by this process's user (who could
 * write the same in a file of their own, which comes first in any case), and writable neither
 * by its group nor by others, whichever group it is and whatever the sticky bit. An ACL that
 * lets anyone else write shows in the group bits, which are its mask. */
#include "machine_file.h"
#include "files.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef O_PATH
#define FOLDER_ONLY_FOUND O_PATH
#else
#define FOLDER_ONLY_FOUND O_RDONLY
#endif

/* The name of user or group id, or its number when the system has no name for it. */
static void user_name(uid_t id, char *name, size_t capacity)
{
    char buffer[1024];
    struct passwd entry, *found = NULL;
    if (getpwuid_r(id, &entry, buffer, sizeof buffer, &found) == 0 && found != NULL)
        snprintf(name, capacity, "%s", found->pw_name);
    else
        snprintf(name, capacity, "%lu", (unsigned long)id);
}

static void group_name(gid_t id, char *name, size_t capacity)
{
    char buffer[1024];
    struct group entry, *found = NULL;
    if (getgrgid_r(id, &entry, buffer, sizeof buffer, &found) == 0 && found != NULL)
        snprintf(name, capacity, "%s", found->gr_name);
    else
        snprintf(name, capacity, "%lu", (unsigned long)id);
}

/* Why an ordinary user may change what info describes ("it", or "its folder"), in why; 0 when
 * none may. */
static int who_may_change(const struct stat *info, const char *what, char *why, size_t capacity)
{
    char name[256];
    if (info->st_mode & S_IWOTH) {
        snprintf(why, capacity, "any user of this PC may change %s", what);
    } else if (info->st_mode & S_IWGRP) {
        group_name(info->st_gid, name, sizeof name);
        snprintf(why, capacity, "the users of group %s may change %s", name, what);
    } else if (info->st_uid != 0 && info->st_uid != geteuid()) {
        user_name(info->st_uid, name, sizeof name);
        snprintf(why, capacity, "%s belongs to the user %s, not to root", what, name);
    } else {
        return 0;
    }
    return 1;
}

int elexs_read_machine_bytes(const char *folder, const char *name, size_t limit, char **text, size_t *size,
                             char *why, size_t why_capacity)
{
    *text = NULL;
    *size = 0;
    /* The file is looked up in the folder judged, not by its path again. O_PATH: a folder that
     * lets users through without listing it (0711) is read as before. */
    const int folder_fd = open(folder, FOLDER_ONLY_FOUND | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0)
        return errno == ENOTDIR ? ENOENT : errno;
    struct stat folder_info, before;
    int failure = 0;
    if (fstat(folder_fd, &folder_info) != 0 || fstatat(folder_fd, name, &before, 0) != 0)
        failure = errno == ENOTDIR ? ENOENT : errno;
    else if (!S_ISREG(before.st_mode))
        failure = EINVAL; /* refused before it is opened: opening a device could disturb it */
    const int fd = failure == 0 ? openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : -1;
    if (failure == 0 && fd < 0)
        failure = errno;
    close(folder_fd);
    if (failure != 0)
        return failure;

    struct stat opened;
    if (fstat(fd, &opened) != 0) {
        failure = errno;
        close(fd);
        return failure;
    }
    if (who_may_change(&opened, "it", why, why_capacity)
        || who_may_change(&folder_info, "its folder", why, why_capacity)) {
        close(fd);
        return ELEXS_MACHINE_FILE_SKIPPED;
    }
    if (!S_ISREG(opened.st_mode)) {
        close(fd);
        return EINVAL;
    }
    return elexs_read_opened_file(fd, (uint64_t)opened.st_size, limit, text, size);
}

void elexs_machine_file_advice(const char *file, const char *folder, char *text, size_t capacity)
{
    snprintf(text, capacity, "only root should be able to change it and its folder: sudo chown root %s %s && "
             "sudo chmod go-w %s %s", folder, file, folder, file);
}
