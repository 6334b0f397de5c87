/*
 * Puts a folder's record files into one fixed order, oldest first, on top of the platform's
 * listing, and frees such a list again.
 */
#include "record_folder.h"

#include "record_setting.h"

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

long elexs_record_list_files(elexs_folder folder, int own_only, struct elexs_record_file **files)
{
    const long count = elexs_folder_list(folder, own_only, elexs_is_record_file_name, files);
    /* A count of -1 must not reach the cast, which would make it a huge size. */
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
