#include "record_folder.h"

#include "record_setting.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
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

int elexs_record_open_folder(const char *folder, char *why, size_t capacity)
{
    if (folder[0] != '/')
        return refuse(why, capacity, "no folder for it (neither XDG_STATE_HOME nor HOME is set)");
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
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
        close(fd);
        return refuse(why, capacity, "it belongs to another user");
    }
    /* The record's files are created in it: a folder this user may not write in would lose
     * every line at the first part. */
    if (faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        close(fd);
        return refuse(why, capacity, "this user may not write in it");
    }
    return fd;
}

int elexs_record_file_order(const struct timespec *written, const char *name,
                            const struct timespec *other_written, const char *other_name)
{
    if (written->tv_sec != other_written->tv_sec)
        return written->tv_sec < other_written->tv_sec ? -1 : 1;
    if (written->tv_nsec != other_written->tv_nsec)
        return written->tv_nsec < other_written->tv_nsec ? -1 : 1;
    return strcmp(name, other_name);
}

static int oldest_first(const void *a, const void *b)
{
    const struct elexs_record_file *one = a, *other = b;
    return elexs_record_file_order(&one->written, one->name, &other->written, other->name);
}

long elexs_record_list_files(int folder_fd, int own_only, struct elexs_record_file **files)
{
    *files = NULL;
    /* A listing of its own (the caller's descriptor keeps its place), above the standard
     * streams so that a program that closed one never gets the listing in its place. */
    const int fd = fcntl(folder_fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (fd < 0)
        return -1;
    DIR *folder = fdopendir(fd);
    if (folder == NULL) {
        close(fd);
        return -1;
    }
    rewinddir(folder);
    long count = 0, room = 0;
    const uid_t user = geteuid();
    for (struct dirent *entry = readdir(folder); entry != NULL; entry = readdir(folder)) {
        struct stat info;
        if (!elexs_is_record_file_name(entry->d_name)
            || fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(info.st_mode) || (own_only && info.st_uid != user))
            continue;
        if (count == room) {
            room = room == 0 ? 64 : room * 2;
            struct elexs_record_file *more = realloc(*files, (size_t)room * sizeof **files);
            if (more == NULL)
                break;
            *files = more;
        }
        char *name = strdup(entry->d_name);
        if (name == NULL)
            break;
        (*files)[count] = (struct elexs_record_file){name, (uint64_t)info.st_blocks * 512,
                                                     info.st_mtim, info.st_dev, info.st_ino};
        ++count;
    }
    closedir(folder);
    if (count > 0)
        qsort(*files, (size_t)count, sizeof **files, oldest_first);
    return count;
}

void elexs_record_free_files(struct elexs_record_file *files, long count)
{
    for (long i = 0; i < count; ++i)
        free(files[i].name);
    free(files);
}
