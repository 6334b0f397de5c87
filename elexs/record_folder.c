#include "record_folder.h"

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
