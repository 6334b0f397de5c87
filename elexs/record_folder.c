#include "record_folder.h"

#include "make_folders.h"
#include "record_setting.h"
#include "system_words.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int elexs_record_file_order(const struct timespec *written, const char *name,
                            const struct timespec *other_written, const char *other_name)
{
    if (written->tv_sec != other_written->tv_sec)
        return written->tv_sec < other_written->tv_sec ? -1 : 1;
    if (written->tv_nsec != other_written->tv_nsec)
        return written->tv_nsec < other_written->tv_nsec ? -1 : 1;
    /* The name settles equal times, so that the order does not depend on how the folder was
       listed. */
    return strcmp(name, other_name);
}

static int oldest_first(const void *a, const void *b)
{
    const struct elexs_record_file *one = a, *other = b;
    return elexs_record_file_order(&one->written, one->name, &other->written, other->name);
}

const char *elexs_record_folder_refusal(elexs_folder folder)
{
    /* Another user's folder is that user's to keep and to bound: what this user records there
     * could be counted and removed by another, or fill a folder that is not its own. */
    if (!elexs_folder_is_users(folder))
        return "it belongs to another user";
    /* The record's files are created in it: a folder this user may not write in would lose
     * every line at the first part. */
    if (!elexs_folder_user_may_write(folder))
        return "this user may not write in it";
    return NULL;
}

static elexs_folder refuse(char *why, size_t capacity, const char *text)
{
    snprintf(why, capacity, "%s", text);
    return ELEXS_NO_FOLDER;
}

/* What the system tells of a folder it would not hold, in words. */
static const char *hold_refusal(int failure)
{
    switch (failure) {
    case ELOOP:
        return ELEXS_RECORD_FOLDER_IS_LINK;
    case ENOTDIR:
        return "it is a file, not a folder";
    default:
        return strerror(failure);
    }
}

elexs_folder elexs_record_open_folder(const char *folder, char *why, size_t capacity)
{
    if (!elexs_is_absolute_folder(folder, strlen(folder)))
        return refuse(why, capacity, "no folder for it (" ELEXS_NO_RECORD_FOLDER ")");
    /* Windows' device names (nul, com3): no folder of that name is ever made or held. */
    char device[256];
    if (elexs_refused_file_name(folder, device, sizeof device))
        return refuse(why, capacity, device);
    char path[4096];
    if (snprintf(path, sizeof path, "%s", folder) >= (int)sizeof path)
        return refuse(why, capacity, strerror(ENAMETOOLONG));
    const int failure = elexs_make_folders(path, 0700);
    if (failure != 0)
        return refuse(why, capacity, strerror(failure));
    int holding = 0;
    const elexs_folder held = elexs_record_folder_hold(folder, &holding);
    if (held == ELEXS_NO_FOLDER)
        return refuse(why, capacity, hold_refusal(holding));
    const char *refusal = elexs_record_folder_refusal(held);
    if (refusal != NULL) {
        elexs_folder_close(held);
        return refuse(why, capacity, refusal);
    }
    return held;
}

/* The files of other users left out, in place: in a shared folder, their parts are theirs to
 * count and remove. */
static long keep_users_own(struct elexs_record_file *files, long count)
{
    long kept = 0;
    for (long i = 0; i < count; ++i) {
        if (files[i].users)
            files[kept++] = files[i];
        else
            free(files[i].name);
    }
    return kept;
}

long elexs_record_list_files(elexs_folder folder, int own_only, struct elexs_record_file **files)
{
    long count = elexs_folder_list(folder, elexs_is_record_file_name, files);
    if (count > 0 && own_only)
        count = keep_users_own(*files, count);
    if (count > 0)
        qsort(*files, (size_t)count, sizeof **files, oldest_first);
    return count;
}

void elexs_record_free_files(struct elexs_record_file *files, long count)
{
    /* Each name is an allocation of its own; a count of -1 simply skips the loop. */
    for (long i = 0; i < count; ++i)
        free(files[i].name);
    free(files);
}

int elexs_make_folders_above(char *file)
{
    char *slash = strrchr(file, elexs_separator[0]);
    if (file[0] == '\0' || slash == NULL || slash == file)
        return EINVAL;
    *slash = '\0';
    const int failure = elexs_make_folders(file, 0700);
    *slash = elexs_separator[0];
    return failure;
}
