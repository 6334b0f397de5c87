/*
 * Recognises a record file's name from both ends: the time stamp sits at fixed offsets from the
 * front, the part number at fixed offsets from the back, and what lies between must be the pid.
 */
#include "record_name.h"

#include <string.h>

static int digits(const char *text, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
    }
    return 1;
}

/* record-YYYYMMDDTHHMMSSZ-<pid>-NNN.log: where its -NNN.log begins, or NULL for another name. */
static const char *part_of_name(const char *name, size_t length)
{
    /* The 9 spare bytes allow a pid of 1 to 10 digits; the lower bound keeps the fixed offsets
       below inside the name. */
    if (length < ELEXS_RECORD_FILE_NAME_LENGTH || length > ELEXS_RECORD_FILE_NAME_LENGTH + 9)
        return NULL;
    if (memcmp(name, "record-", 7) != 0 || !digits(name + 7, 8) || name[15] != 'T'
        || !digits(name + 16, 6) || name[22] != 'Z' || name[23] != '-')
        return NULL;
    const char *tail = name + length - 8; /* -NNN.log */
    if (tail[0] != '-' || !digits(tail + 1, 3) || memcmp(tail + 4, ".log", 4) != 0)
        return NULL;
    const char *pid = name + 24;
    return tail > pid && digits(pid, (size_t)(tail - pid)) && pid[0] != '0' ? tail : NULL;
}

int elexs_is_record_file_name(const char *name)
{
    return part_of_name(name, strlen(name)) != NULL;
}

unsigned elexs_record_file_part(const char *name, size_t length, size_t *run_length)
{
    const char *tail = part_of_name(name, length);
    if (tail == NULL)
        return 0;
    /* For record-20261219T093200Z-4242-007.log this gives 7, and the run length is 28, up to the
       pid's last digit. */
    const unsigned part = (unsigned)((tail[1] - '0') * 100 + (tail[2] - '0') * 10 + (tail[3] - '0'));
    if (part == 0)
        return 0; /* never written: the parts count from 1 */
    *run_length = (size_t)(tail - name);
    return part;
}
