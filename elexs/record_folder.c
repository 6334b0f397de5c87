#include "record_folder.h"

#include "record_setting.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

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
    const int failure = elexs_make_folders(file);
    *slash = elexs_separator[0];
    return failure;
}
