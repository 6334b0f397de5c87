/* Files and folders on POSIX: the XDG folders, descriptors off 0-2 and close-on-exec, created
 * new with O_EXCL and O_NOFOLLOW, held with flock, listed with the folder's descriptor. */
#include "files.h"
#include "list_room.h"
#include "text.h"

#include "descriptor.h"
#include "pipe_write.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

const char elexs_separator[] = "/";

static const char system_dir[] = "/etc/elexs";


void elexs_user_setting_dir(char *path, size_t capacity)
{
    const char *config = getenv("XDG_CONFIG_HOME");
    const char *home = getenv("HOME");
    if (config != NULL && config[0] == '/')
        elexs_put_path(path, capacity, "%s/elexs", config);
    else if (home != NULL && home[0] != '\0')
        elexs_put_path(path, capacity, "%s/.config/elexs", home);
    else if (capacity > 0)
        path[0] = '\0';
}

/* $XDG_STATE_HOME, or ~/.local/state; NULL and "" when neither is set. */
static void state_home(const char *then, char *path, size_t capacity)
{
    const char *state = getenv("XDG_STATE_HOME");
    const char *home = getenv("HOME");
    if (state != NULL && state[0] == '/')
        elexs_put_path(path, capacity, "%s/%s", state, then);
    else if (home != NULL && home[0] != '\0')
        elexs_put_path(path, capacity, "%s/.local/state/%s", home, then);
    else if (capacity > 0)
        path[0] = '\0';
}

void elexs_default_record_folder(char *path, size_t capacity)
{
    state_home("elexs", path, capacity);
}

void elexs_record_problem_file(char *path, size_t capacity)
{
    state_home("elexs-record-problem", path, capacity);
}

void elexs_record_reserve_file(char *path, size_t capacity)
{
    state_home(".elexs-record-reserve", path, capacity);
}

void elexs_system_setting_dir(char *path, size_t capacity)
{
    /* For the tests only, which cannot write /etc. Not read in a set-user-ID program. */
    const char *stand_in = secure_getenv("ELEXS_SYSTEM_DIR_FOR_TESTS");
    elexs_put_path(path, capacity, "%s", stand_in != NULL && stand_in[0] != '\0' ? stand_in : system_dir);
}

int elexs_refused_file_name(const char *path, char *why, size_t capacity)
{
    (void)path;
    if (capacity > 0)
        why[0] = '\0';
    return 0;
}

int elexs_free_room(const char *folder, uint64_t *bytes)
{
    struct statvfs room;
    if (statvfs(folder, &room) != 0)
        return errno;
    /* f_bavail: what is left once the blocks kept for root are taken off. */
    *bytes = (uint64_t)room.f_bavail * (uint64_t)room.f_frsize;
    return 0;
}

int elexs_path_exists(const char *path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

int elexs_file_open_regular(const char *path, elexs_file *file, uint64_t *size)
{
    struct stat before;
    if (stat(path, &before) != 0)
        return errno == ENOTDIR ? ENOENT : errno;
    /* Refused before it is opened: opening a device could disturb it. */
    if (!S_ISREG(before.st_mode))
        return EINVAL;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return EINVAL;
    }
    *file = fd;
    *size = (uint64_t)opened.st_size;
    return 0;
}

long elexs_file_read(elexs_file file, void *bytes, size_t length, int *failure)
{
    for (;;) {
        const ssize_t got = read((int)file, bytes, length);
        if (got >= 0)
            return (long)got;
        if (errno != EINTR) {
            *failure = errno;
            return -1;
        }
    }
}

int elexs_log_open(const char *path, elexs_file *file, int *is_pipe)
{
    /* O_NONBLOCK: a FIFO nobody reads must neither hang the open nor, later, a call. */
    const int fd = elexs_off_standard_streams(
        open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
    if (fd < 0)
        return errno;
    struct stat info;
    *is_pipe = fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
    *file = fd;
    return 0;
}

long elexs_file_write(elexs_file file, int is_pipe, const struct elexs_piece *pieces, int count)
{
    struct iovec parts[4];
    if (count < 0 || count > 4)
        return -1;
    for (int i = 0; i < count; ++i)
        parts[i] = (struct iovec){(void *)pieces[i].bytes, pieces[i].length};
    /* A trace into a pipe whose reader has gone (ELEXS_TRACE=/dev/stderr under `| less`, quit)
     * would raise SIGPIPE and end the program. */
    if (is_pipe)
        return (long)elexs_write_without_sigpipe((int)file, parts, count);
    return (long)writev((int)file, parts, count);
}

void elexs_file_close(elexs_file file)
{
    if (file >= 0)
        close((int)file);
}

/* Where a link that realpath cannot follow (it leads to no file yet, or out of reach) ends: the
 * first name of its chain that is no link, so that a write makes that file, or fails there, and
 * the link stays. A copy of path when the chain does not end (a loop) or a link cannot be read. */
static char *end_of_chain(const char *path)
{
    enum { MOST_LINKS = 40 }; /* as the kernel follows */
    char *at = strdup(path);
    for (int followed = 0; at != NULL && followed <= MOST_LINKS; ++followed) {
        struct stat info;
        if (lstat(at, &info) != 0 || !S_ISLNK(info.st_mode))
            return at;
        char target[PATH_MAX];
        const ssize_t length = readlink(at, target, sizeof target);
        if (length <= 0 || (size_t)length >= sizeof target)
            break;
        const char *slash = strrchr(at, '/');
        const int folder_length = target[0] == '/' || slash == NULL ? 0 : (int)(slash + 1 - at);
        const size_t capacity = (size_t)folder_length + (size_t)length + 1;
        char *next = malloc(capacity);
        if (next != NULL)
            snprintf(next, capacity, "%.*s%.*s", folder_length, at, (int)length, target);
        free(at);
        at = next;
    }
    if (at == NULL)
        return NULL;
    free(at);
    return strdup(path);
}

char *elexs_link_target(const char *path)
{
    struct stat info;
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
        char *target = realpath(path, NULL);
        if (target != NULL || errno == ENOMEM)
            return target;
        return end_of_chain(path);
    }
    return strdup(path);
}

int elexs_file_create_beside(const char *path, unsigned new_mode, elexs_file *file, char **temporary)
{
    const char *slash = strrchr(path, '/');
    const int folder_length = slash == NULL ? 0 : (int)(slash + 1 - path);
    const size_t capacity = strlen(path) + sizeof "..XXXXXX";
    char *made = malloc(capacity);
    if (made == NULL)
        return ENOMEM;
    snprintf(made, capacity, "%.*s.%s.XXXXXX", folder_length, path, path + folder_length);
    const int fd = elexs_off_standard_streams(mkostemp(made, O_CLOEXEC));
    if (fd < 0) {
        const int failure = errno;
        free(made);
        return failure;
    }
    /* The mode the file had, or the one asked for, rather than mkostemp's 0600; written as root, a
     * file keeps its owner too, so that a file root edits for a user stays the user's. */
    struct stat old;
    const int existed = stat(path, &old) == 0 && S_ISREG(old.st_mode);
    int failure = fchmod(fd, existed ? old.st_mode & 07777 : (mode_t)new_mode) == 0 ? 0 : errno;
    if (failure == 0 && existed && geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0)
        failure = errno;
    if (failure != 0) {
        close(fd);
        unlink(made);
        free(made);
        return failure;
    }
    *file = fd;
    *temporary = made;
    return 0;
}

int elexs_file_sync_close(elexs_file file)
{
    int failure = fsync((int)file) == 0 ? 0 : errno;
    if (close((int)file) != 0 && failure == 0)
        failure = errno;
    return failure;
}

int elexs_file_move_over(const char *temporary, const char *path)
{
    return rename(temporary, path) == 0 ? 0 : errno;
}

void elexs_folder_sync_of(const char *path)
{
    const char *slash = strrchr(path, '/');
    char *folder = slash == NULL ? strdup(".") : strndup(path, slash == path ? 1 : (size_t)(slash - path));
    if (folder == NULL)
        return;
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    free(folder);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

void elexs_remove_file(const char *path)
{
    unlink(path);
}

int elexs_own_file_size(const char *path, uint64_t *size)
{
    struct stat info;
    if (lstat(path, &info) != 0)
        return errno == ENOTDIR ? ENOENT : errno;
    if (S_ISLNK(info.st_mode))
        return ELOOP;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    if (info.st_uid != geteuid())
        return EPERM;
    *size = (uint64_t)info.st_size;
    return 0;
}

/* A regular file of this user's, opened to write, never through a link nor a FIFO's wait. */
static int open_own_file(const char *path, int flags, struct stat *info)
{
    const int fd = elexs_off_standard_streams(
        open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags, 0600));
    if (fd < 0)
        return -errno;
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || info->st_uid != geteuid()) {
        close(fd);
        return -EPERM;
    }
    return fd;
}

int elexs_own_file_fill(const char *path, const void *bytes, size_t length)
{
    struct stat info;
    const int fd = open_own_file(path, O_CREAT, &info);
    if (fd < 0)
        return -fd;
    /* Written on from its end while no part of it is a hole; over every byte when one is. */
    off_t at = (uint64_t)info.st_blocks * 512 >= (uint64_t)info.st_size ? info.st_size : 0;
    if ((uint64_t)info.st_size == (uint64_t)length && (uint64_t)at == (uint64_t)length) {
        close(fd);
        return 0;
    }
    int failure = 0;
    if ((uint64_t)info.st_size > (uint64_t)length && ftruncate(fd, (off_t)length) != 0)
        failure = errno;
    while (failure == 0 && (uint64_t)at < (uint64_t)length) {
        const ssize_t written = pwrite(fd, (const char *)bytes + at, length - (size_t)at, at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failure = written < 0 ? errno : ENOSPC;
        else
            at += written;
    }
    /* Allocated now, not at some later writeback that a full disk could refuse. */
    if (fsync(fd) != 0 && failure == 0)
        failure = errno;
    close(fd);
    return failure;
}

int elexs_own_file_cut(const char *path, uint64_t size)
{
    struct stat info;
    const int fd = open_own_file(path, 0, &info);
    if (fd < 0)
        return -fd;
    const int failure = ftruncate(fd, (off_t)size) == 0 ? 0 : errno;
    close(fd);
    return failure;
}

void elexs_folder_close(elexs_folder folder)
{
    if (folder >= 0)
        close((int)folder);
}

int elexs_folder_is_users(elexs_folder folder)
{
    struct stat info;
    return fstat((int)folder, &info) == 0 && info.st_uid == geteuid();
}

int elexs_folder_user_may_write(elexs_folder folder)
{
    return faccessat((int)folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

long elexs_folder_list(elexs_folder folder, int (*wanted)(const char *name), struct elexs_record_file **entries)
{
    *entries = NULL;
    const int dir_fd = (int)folder;
    /* A listing of its own (the caller's descriptor keeps its place), above the standard
     * streams so that a program that closed one never gets the listing in its place. */
    const int fd = fcntl(dir_fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (fd < 0)
        return -1;
    DIR *listing = fdopendir(fd);
    if (listing == NULL) {
        close(fd);
        return -1;
    }
    rewinddir(listing);
    long count = 0;
    size_t room = 0;
    void *list = NULL;
    const uid_t user = geteuid();
    for (struct dirent *entry = readdir(listing); entry != NULL; entry = readdir(listing)) {
        struct stat info;
        if (!wanted(entry->d_name) || fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(info.st_mode))
            continue;
        if (list_room_for_one(&list, &room, (size_t)count, sizeof **entries) != 0)
            break;
        *entries = list;
        char *name = strdup(entry->d_name);
        if (name == NULL)
            break;
        (*entries)[count] = (struct elexs_record_file){
            name, (uint64_t)info.st_blocks * 512, info.st_mtim, {(uint64_t)info.st_dev, (uint64_t)info.st_ino},
            info.st_uid == user};
        ++count;
    }
    closedir(listing);
    return count;
}

int elexs_folder_remove_unless_held(elexs_folder folder, const struct elexs_record_file *entry)
{
    const int dir_fd = (int)folder;
    const int fd = openat(dir_fd, entry->name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat info;
    int gone = 0;
    if (fstat(fd, &info) == 0 && (uint64_t)info.st_dev == entry->identity[0]
        && (uint64_t)info.st_ino == entry->identity[1] && flock(fd, LOCK_EX | LOCK_NB) == 0)
        gone = unlinkat(dir_fd, entry->name, 0) == 0 || errno == ENOENT;
    close(fd);
    return gone;
}

int elexs_folder_create(elexs_folder folder, const char *name, elexs_file *file)
{
    const int fd = elexs_off_standard_streams(
        openat((int)folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600));
    if (fd < 0)
        return errno;
    /* Held while it is written, so that no bound removes it; let go with the file. */
    flock(fd, LOCK_EX | LOCK_NB);
    *file = fd;
    return 0;
}

long elexs_file_append(elexs_file file, const void *bytes, size_t length, int *failure)
{
    const ssize_t written = write((int)file, bytes, length);
    if (written < 0)
        *failure = errno;
    return (long)written;
}

int elexs_file_truncate(elexs_file file, uint64_t size)
{
    return ftruncate((int)file, (off_t)size) == 0 ? 0 : -1;
}

void elexs_file_set_written(elexs_file file, const struct timespec *when)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, *when};
    futimens((int)file, times);
}

struct timespec elexs_wall_timespec(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

struct timespec elexs_monotonic_timespec(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

long elexs_process_number(void)
{
    return (long)getpid();
}
