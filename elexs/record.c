/* The record's rules, for every system: its parts and their names, the bound and which files
 * it removes first, the clock set back, and what is told and left for velorin-log. The files
 * and folders beneath them are files.h's. */
#include "record.h"

#include "clock.h"
#include "deadline.h"
#include "files.h"
#include "record_folder.h"
#include "record_reserve.h"
#include "record_setting.h"
#include "report.h"
#include "text.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum {
    /* Room kept in a part for the clock line that may have to go before a line. */
    CLOCK_LINE_ROOM = 64,
    /* Names tried when one is taken already (by a file nobody of ours made). */
    NAME_ATTEMPTS = 8,
    NAME_CAPACITY = 64
};

static struct {
    int active;
    elexs_folder dir_fd;
    char folder[ELEXS_PATH_CAPACITY];
    uint64_t limit;
    elexs_file fd;
    char name[NAME_CAPACITY];
    uint64_t size;    /* of the part being written */
    unsigned part;    /* the last part number taken in this run */
    time_t started;   /* the run's first part, for the names */
    long pid;
    int lines_lost_told;
    int losing;       /* the last line meant for the record was lost: the problem file says so */
    int part_refused_told;
    char refused[ELEXS_PATH_CAPACITY]; /* the folder last told as unusable */
    /* While the wall clock is behind the newest part of the folder (set back since), the part
     * being written is stamped just after that one, so that the bound still sees it as the
     * newest: floor is that part's time, begun the monotonic instant this part began. */
    int behind;
    struct timespec floor;
    struct timespec begun;
} record = {.dir_fd = ELEXS_NO_FOLDER, .fd = ELEXS_NO_FILE};

static uint64_t part_capacity(void)
{
    return record.limit / 10;
}

static void close_part(void)
{
    if (record.fd != ELEXS_NO_FILE)
        elexs_file_close(record.fd);
    record.fd = ELEXS_NO_FILE;
    record.name[0] = '\0';
    record.size = 0;
    record.behind = 0;
}

void elexs_record_stop(void)
{
    close_part();
    if (record.dir_fd != ELEXS_NO_FOLDER)
        elexs_folder_close(record.dir_fd);
    record.dir_fd = ELEXS_NO_FOLDER;
    record.folder[0] = '\0';
    record.active = 0;
}

int elexs_record_active(void)
{
    return record.active;
}

static int is_quota_failure(int failure)
{
#ifdef EDQUOT
    return failure == EDQUOT; /* the user's share of the disk is full: the reserve is in it */
#else
    (void)failure;
    return 0;
#endif
}

/* A program started from the menu has no terminal: what it could not do with the record is
 * also left in a file that velorin-log record shows, and taken away once the record works. */
static void leave_problem(const char *text)
{
    char file[ELEXS_PATH_CAPACITY];
    elexs_record_problem_file(file, sizeof file);
    if (elexs_make_folders_above(file) != 0)
        return;
    char line[ELEXS_ESCAPED_CAPACITY + 512];
    const time_t now = time(NULL);
    struct tm local;
    long offset;
    size_t length = 0;
    if (elexs_local_time(now, &local, &offset) == 0) {
        length = strftime(line, sizeof line, "%Y-%m-%dT%H:%M:%S", &local);
        const long minutes = (offset < 0 ? -offset : offset) / 60;
        length += (size_t)snprintf(line + length, sizeof line - length, "%c%02ld%02ld ",
                                   offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    }
    const int added = snprintf(line + length, sizeof line - length, "%s\n", text);
    if (added > 0)
        length += (size_t)added < sizeof line - length ? (size_t)added : sizeof line - length - 1;
    /* On a disk the record has filled, the reserve gives the room back a block at a time until
     * the problem file goes in, and takes back what a try left over (a block a failed rename
     * freed): the record would take any room left at once and, working again, take the problem
     * file away with it. */
    int failure = elexs_replace_small_file(file, line, length);
    int given = 0;
    for (int step = 0; step <= ELEXS_RECORD_RESERVE_BYTES / ELEXS_RECORD_RESERVE_STEP
                       && (failure == ENOSPC || is_quota_failure(failure)) && elexs_record_reserve_give_back();
         ++step) {
        given = 1;
        failure = elexs_replace_small_file(file, line, length);
    }
    if (given)
        elexs_record_reserve_keep();
}

/* The record works (it began, or a line went in after lost ones): the problem file goes, and
 * the reserve is made whole again for the next time. */
static void record_works(void)
{
    char file[ELEXS_PATH_CAPACITY];
    elexs_record_problem_file(file, sizeof file);
    if (file[0] != '\0')
        elexs_remove_file(file);
    elexs_record_reserve_keep();
}

static void refuse_folder(const char *folder, const char *why)
{
    if (strcmp(record.refused, folder) == 0)
        return;
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_show_path(folder, shown, sizeof shown);
    char text[ELEXS_ESCAPED_CAPACITY + 384];
    snprintf(text, sizeof text, "cannot keep the record in %s: %s; nothing is recorded until that is mended",
             shown, why);
    elexs_report("%s", text);
    leave_problem(text);
    snprintf(record.refused, sizeof record.refused, "%s", folder);
}

static elexs_folder open_folder(const char *folder)
{
    char why[256] = "";
    const elexs_folder fd = elexs_record_open_folder(folder, why, sizeof why);
    if (fd == ELEXS_NO_FOLDER) {
        refuse_folder(folder, why[0] != '\0' ? why : strerror(errno));
        return ELEXS_NO_FOLDER;
    }
    record.refused[0] = '\0';
    record_works();
    return fd;
}

int elexs_record_follow(const struct elexs_record_config *config)
{
    if (!config->on) {
        elexs_record_stop();
        return 0;
    }
    record.limit = config->limit;
    if (record.dir_fd != ELEXS_NO_FOLDER && strcmp(record.folder, config->folder) == 0)
        return 0;
    elexs_record_stop();
    record.dir_fd = open_folder(config->folder);
    if (record.dir_fd == ELEXS_NO_FOLDER)
        return 0;
    snprintf(record.folder, sizeof record.folder, "%s", config->folder);
    record.active = 1;
    record.lines_lost_told = 0;
    record.losing = 0;
    record.part_refused_told = 0;
    return 1;
}

static int compare_times(const struct timespec *a, const struct timespec *b)
{
    if (a->tv_sec != b->tv_sec)
        return a->tv_sec < b->tv_sec ? -1 : 1;
    if (a->tv_nsec != b->tv_nsec)
        return a->tv_nsec < b->tv_nsec ? -1 : 1;
    return 0;
}

/* Removes a record file unless a program is still writing it: each holds its part against
 * removal while it writes it (see begin_part), so a second program recording into the same
 * folder keeps its part while this one's bound runs. 1 when it is gone. */
static int remove_unless_held(const struct elexs_record_file *file)
{
    return elexs_folder_remove_unless_held(record.dir_fd, file);
}

static struct timespec monotonic_now(void)
{
    return elexs_monotonic_timespec();
}

/* The part just begun is the folder's newest: when the clock says otherwise (it was set back
 * since the newest part was written), its time is put just after that part's, and kept there
 * while it is written (see keep_in_order). */
static void order_after(const struct elexs_record_file *files, long count)
{
    struct timespec newest = {0, 0};
    for (long i = 0; i < count; ++i) {
        if (strcmp(files[i].name, record.name) != 0 && compare_times(&files[i].written, &newest) > 0)
            newest = files[i].written;
    }
    const struct timespec now = elexs_wall_timespec();
    record.behind = compare_times(&now, &newest) <= 0;
    record.floor = newest;
    record.begun = monotonic_now();
}

static void keep_in_order(void)
{
    if (!record.behind)
        return;
    /* A second after the newest part, as it has gone on since: a second is a step that every
     * file system's times can tell apart. */
    const int64_t since_begun = elexs_ns_of_timespec(monotonic_now()) - elexs_ns_of_timespec(record.begun);
    struct timespec stamp = elexs_timespec_of_ns(record.floor.tv_nsec + since_begun);
    stamp.tv_sec += record.floor.tv_sec + 1;
    const struct timespec wall = elexs_wall_timespec();
    if (compare_times(&wall, &stamp) > 0) {
        record.behind = 0; /* the clock has caught up: the file system's own times are in order */
        return;
    }
    elexs_file_set_written(record.fd, &stamp);
}

/* Removes the oldest record files while the folder's would pass the limit once the part just
 * begun is full; a part another program is writing stays. */
static void keep_within_limit(void)
{
    struct elexs_record_file *files = NULL;
    const long count = elexs_record_list_files(record.dir_fd, 1, &files);
    order_after(files, count);
    uint64_t total = part_capacity();
    for (long i = 0; i < count; ++i)
        total += files[i].held;
    for (long i = 0; i < count && total > record.limit; ++i) {
        if (strcmp(files[i].name, record.name) != 0 && remove_unless_held(&files[i]))
            total -= files[i].held;
    }
    elexs_record_free_files(files, count);
}

static int begin_part(void)
{
    close_part();
    if (record.part == 0 || record.pid != elexs_process_number() || record.part >= 999) {
        /* A new set of files: the first of this run (or of a child that forked off it), or one
         * that has used up its part numbers. */
        record.started = time(NULL);
        record.pid = elexs_process_number();
        record.part = 0;
    }
    int failure = 0;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && record.part < 999; ++attempt) {
        char name[NAME_CAPACITY];
        if (elexs_record_file_name(name, sizeof name, record.started, record.pid, record.part + 1) != 0)
            return -1;
        elexs_file fd = ELEXS_NO_FILE;
        failure = elexs_folder_create(record.dir_fd, name, &fd);
        if (failure == 0) {
            if (record.part_refused_told)
                record_works();
            ++record.part;
            record.fd = fd;
            memcpy(record.name, name, sizeof name);
            record.size = 0;
            record.part_refused_told = 0;
            keep_within_limit();
            return 1;
        }
        if (failure != EEXIST)
            break;
        ++record.part; /* someone else's file in our name: never written into, skipped */
    }
    if (!record.part_refused_told) {
        char shown[ELEXS_ESCAPED_CAPACITY];
        elexs_show_path(record.folder, shown, sizeof shown);
        char text[ELEXS_ESCAPED_CAPACITY + 384];
        snprintf(text, sizeof text, "cannot begin a record file in %s: %s; record lines are lost until it can",
                 shown, strerror(failure != 0 ? failure : EEXIST));
        elexs_report("%s", text);
        leave_problem(text);
        record.part_refused_told = 1;
    }
    return -1;
}

int elexs_record_prepare(size_t length)
{
    if (!record.active)
        return -1;
    if (record.fd != ELEXS_NO_FILE
        && (record.size == 0 || record.size + length + CLOCK_LINE_ROOM <= part_capacity()))
        return 0;
    return begin_part();
}

int elexs_record_write(const char *line, size_t length)
{
    if (record.fd == ELEXS_NO_FILE)
        return 0;
    /* A short write tells no reason: the rest, tried once more, goes in or says why not (a
     * full disk, a file size limit). */
    int failure = 0;
    size_t written = 0;
    for (int attempt = 0; attempt < 2 && written < length; ++attempt) {
        const long more = elexs_file_append(record.fd, line + written, length - written, &failure);
        if (more <= 0)
            break;
        written += (size_t)more;
    }
    if (written == length) {
        record.size += length;
        keep_in_order();
        if (record.losing) {
            record.losing = 0;
            record_works();
        }
        return 1;
    }
    /* Half a line would glue itself to the next one. */
    if (written > 0 && elexs_file_truncate(record.fd, record.size) != 0) {
        /* the file keeps the piece; a reader takes it for a line it cannot parse */
    }
    if (failure == 0)
        failure = ENOSPC; /* short twice over, with no reason given */
    if (record.losing)
        return 0;
    /* Standard error hears of it once; the problem file at every spell, for as long as it
     * lasts, since a program started from the menu has nobody reading its standard error. */
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_show_path(record.folder, shown, sizeof shown);
    char text[ELEXS_ESCAPED_CAPACITY + 384];
    snprintf(text, sizeof text, "the record in %s is losing lines: %s; the line itself works on", shown,
             strerror(failure));
    if (!record.lines_lost_told)
        elexs_report("%s", text);
    leave_problem(text);
    record.lines_lost_told = 1;
    record.losing = 1;
    return 0;
}
