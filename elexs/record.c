#include "record.h"

#include "descriptor.h"
#include "record_setting.h"
#include "report.h"
#include "text.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum {
    /* Room kept in a part for the clock line that may have to go before a line. */
    CLOCK_LINE_ROOM = 64,
    /* Names tried when one is taken already (by a file nobody of ours made). */
    NAME_ATTEMPTS = 8,
    NAME_CAPACITY = 64
};

static struct {
    int active;
    int dir_fd;
    char folder[ELEXS_PATH_CAPACITY];
    uint64_t limit;
    int fd;
    char name[NAME_CAPACITY];
    uint64_t size;    /* of the part being written */
    unsigned part;    /* the last part number taken in this run */
    time_t started;   /* the run's first part, for the names */
    pid_t pid;
    int lines_lost_told;
    int part_refused_told;
    char refused[ELEXS_PATH_CAPACITY]; /* the folder last told as unusable */
} record = {.dir_fd = -1, .fd = -1};

static uint64_t part_capacity(void)
{
    return record.limit / 10;
}

static void close_part(void)
{
    if (record.fd >= 0)
        close(record.fd);
    record.fd = -1;
    record.name[0] = '\0';
    record.size = 0;
}

void elexs_record_stop(void)
{
    close_part();
    if (record.dir_fd >= 0)
        close(record.dir_fd);
    record.dir_fd = -1;
    record.folder[0] = '\0';
    record.active = 0;
}

int elexs_record_active(void)
{
    return record.active;
}

/* mkdir -p, each folder made 0700: the record's, and the state folders above it, are the
 * user's alone. */
static int make_folders(char *path)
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

static void refuse_folder(const char *folder, const char *why)
{
    if (strcmp(record.refused, folder) == 0)
        return;
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_escape(folder, shown, sizeof shown);
    elexs_report("cannot keep the record in %s: %s; nothing is recorded until that is mended", shown,
                 why);
    snprintf(record.refused, sizeof record.refused, "%s", folder);
}

static int open_folder(const char *folder)
{
    if (folder[0] != '/') {
        refuse_folder(folder, "no folder for it (neither XDG_STATE_HOME nor HOME is set)");
        return -1;
    }
    char path[ELEXS_PATH_CAPACITY];
    snprintf(path, sizeof path, "%s", folder);
    const int failure = make_folders(path);
    if (failure != 0) {
        refuse_folder(folder, strerror(failure));
        return -1;
    }
    const int fd = elexs_off_standard_streams(open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd < 0) {
        struct stat link;
        const int is_link = lstat(folder, &link) == 0 && S_ISLNK(link.st_mode);
        refuse_folder(folder, is_link ? "it is a symbolic link, and the record is never written "
                                        "through a link"
                                      : strerror(errno));
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
        refuse_folder(folder, "it belongs to another user");
        close(fd);
        return -1;
    }
    record.refused[0] = '\0';
    return fd;
}

void elexs_record_follow(const struct elexs_record_config *config)
{
    if (!config->on) {
        elexs_record_stop();
        return;
    }
    record.limit = config->limit;
    if (record.dir_fd >= 0 && strcmp(record.folder, config->folder) == 0)
        return;
    elexs_record_stop();
    record.dir_fd = open_folder(config->folder);
    if (record.dir_fd < 0)
        return;
    snprintf(record.folder, sizeof record.folder, "%s", config->folder);
    record.active = 1;
    record.lines_lost_told = 0;
    record.part_refused_told = 0;
}

struct kept_file {
    char *name;
    uint64_t size;
};

static int by_name(const void *a, const void *b)
{
    return strcmp(((const struct kept_file *)a)->name, ((const struct kept_file *)b)->name);
}

/* The folder's record files, oldest first by name, into *files (the caller frees each name and
 * the array). Gives their count; -1 when the folder cannot be listed. */
static long list_record_files(struct kept_file **files)
{
    *files = NULL;
    const int fd = fcntl(record.dir_fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (fd < 0)
        return -1;
    DIR *folder = fdopendir(fd);
    if (folder == NULL) {
        close(fd);
        return -1;
    }
    rewinddir(folder);
    long count = 0, room = 0;
    for (struct dirent *entry = readdir(folder); entry != NULL; entry = readdir(folder)) {
        struct stat info;
        if (!elexs_is_record_file_name(entry->d_name)
            || fstatat(record.dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(info.st_mode))
            continue;
        if (count == room) {
            room = room == 0 ? 64 : room * 2;
            struct kept_file *more = realloc(*files, (size_t)room * sizeof **files);
            if (more == NULL)
                break;
            *files = more;
        }
        char *name = strdup(entry->d_name);
        if (name == NULL)
            break;
        (*files)[count].name = name;
        (*files)[count].size = (uint64_t)info.st_size;
        ++count;
    }
    closedir(folder);
    if (count > 0)
        qsort(*files, (size_t)count, sizeof **files, by_name);
    return count;
}

/* Removes the oldest record files while the folder's would pass the limit once the part just
 * begun is full. */
static void keep_within_limit(void)
{
    struct kept_file *files = NULL;
    const long count = list_record_files(&files);
    uint64_t total = part_capacity();
    for (long i = 0; i < count; ++i)
        total += files[i].size;
    for (long i = 0; i < count && total > record.limit; ++i) {
        if (strcmp(files[i].name, record.name) == 0)
            continue;
        if (unlinkat(record.dir_fd, files[i].name, 0) == 0 || errno == ENOENT)
            total -= files[i].size;
    }
    for (long i = 0; i < count; ++i)
        free(files[i].name);
    free(files);
}

static int begin_part(void)
{
    close_part();
    if (record.part == 0 || record.pid != getpid() || record.part >= 999) {
        /* A new set of files: the first of this run (or of a child that forked off it), or one
         * that has used up its part numbers. */
        record.started = time(NULL);
        record.pid = getpid();
        record.part = 0;
    }
    int failure = 0;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && record.part < 999; ++attempt) {
        char name[NAME_CAPACITY];
        if (elexs_record_file_name(name, sizeof name, record.started, record.pid, record.part + 1) != 0)
            return -1;
        const int fd = elexs_off_standard_streams(
            openat(record.dir_fd, name,
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600));
        if (fd >= 0) {
            ++record.part;
            record.fd = fd;
            memcpy(record.name, name, sizeof name);
            record.size = 0;
            record.part_refused_told = 0;
            keep_within_limit();
            return 1;
        }
        failure = errno;
        if (failure != EEXIST)
            break;
        ++record.part; /* someone else's file in our name: never written into, skipped */
    }
    if (!record.part_refused_told) {
        char shown[ELEXS_ESCAPED_CAPACITY];
        elexs_escape(record.folder, shown, sizeof shown);
        elexs_report("cannot begin a record file in %s: %s; record lines are lost until it can", shown,
                     strerror(failure != 0 ? failure : EEXIST));
        record.part_refused_told = 1;
    }
    return -1;
}

int elexs_record_prepare(size_t length)
{
    if (!record.active)
        return -1;
    if (record.fd >= 0
        && (record.size == 0 || record.size + length + CLOCK_LINE_ROOM <= part_capacity()))
        return 0;
    return begin_part();
}

int elexs_record_write(const char *line, size_t length)
{
    if (record.fd < 0)
        return 0;
    const ssize_t written = write(record.fd, line, length);
    if (written == (ssize_t)length) {
        record.size += length;
        return 1;
    }
    const int failure = written < 0 ? errno : ENOSPC;
    /* Half a line would glue itself to the next one. */
    if (written > 0 && ftruncate(record.fd, (off_t)record.size) != 0) {
        /* the file keeps the piece; a reader takes it for a line it cannot parse */
    }
    if (!record.lines_lost_told) {
        char shown[ELEXS_ESCAPED_CAPACITY];
        elexs_escape(record.folder, shown, sizeof shown);
        elexs_report("the record in %s is losing lines: %s; the line itself works on", shown,
                     strerror(failure));
        record.lines_lost_told = 1;
    }
    return 0;
}
