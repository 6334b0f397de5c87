/* A small file (a setting file, the record's problem file) read whole up to a size, and written
 * whole or not at all: the rules once, over the system's steps in files.h. */
#include "files.h"

#include <errno.h>
#include <stdlib.h>

enum {
    /* What one write is asked to take at the most: Windows counts a write's bytes in 32 bits. */
    LARGEST_WRITE = 1 << 20
};

int elexs_read_regular_file(const char *path, size_t limit, char **text, size_t *size)
{
    *text = NULL;
    *size = 0;
    elexs_file file = ELEXS_NO_FILE;
    uint64_t length = 0;
    const int failure = elexs_file_open_regular(path, &file, &length);
    if (failure != 0)
        return failure;
    return elexs_read_opened_file(file, length, limit, text, size);
}

int elexs_read_opened_file(elexs_file file, uint64_t length, size_t limit, char **text, size_t *size)
{
    *text = NULL;
    *size = 0;
    if (length > (uint64_t)limit) {
        elexs_file_close(file);
        return EFBIG;
    }
    const size_t room = (size_t)length + 1;
    char *buffer = malloc(room);
    if (buffer == NULL) {
        elexs_file_close(file);
        return ENOMEM;
    }
    /* One byte beyond the size it had, to notice one that grows while it is read. */
    size_t have = 0;
    while (have < room) {
        int failure = 0;
        const long got = elexs_file_read(file, buffer + have, room - have, &failure);
        if (got < 0) {
            free(buffer);
            elexs_file_close(file);
            return failure;
        }
        if (got == 0)
            break;
        have += (size_t)got;
    }
    elexs_file_close(file);
    if (have == room)
        have = room - 1; /* it grew: the lines that were there when it was opened count */
    *text = buffer;
    *size = have;
    return 0;
}

/* Every one of the length bytes, or the reason why not: a write may take only part of what it
 * is given (a size limit reached half way, a disk that fills), and the rest is asked again. */
static int write_all(elexs_file file, const char *bytes, size_t length)
{
    while (length > 0) {
        int failure = 0;
        const long written =
            elexs_file_append(file, bytes, length < LARGEST_WRITE ? length : LARGEST_WRITE, &failure);
        if (written < 0 && failure == EINTR)
            continue;
        if (written < 0)
            return failure != 0 ? failure : EIO;
        /* A write that takes nothing gives no reason: on a regular file that is a full disk. */
        if (written == 0)
            return ENOSPC;
        bytes += written;
        length -= (size_t)written;
    }
    return 0;
}

int elexs_replace_file(const char *path, const void *bytes, size_t length, unsigned new_mode)
{
    char *target = elexs_link_target(path);
    if (target == NULL)
        return ENOMEM;
    elexs_file file = ELEXS_NO_FILE;
    char *temporary = NULL;
    int failure = elexs_file_create_beside(target, new_mode, &file, &temporary);
    if (failure == 0) {
        failure = write_all(file, bytes, length);
        const int synced = elexs_file_sync_close(file);
        if (failure == 0)
            failure = synced;
        if (failure == 0)
            failure = elexs_file_move_over(temporary, target);
        if (failure != 0)
            elexs_remove_file(temporary);
        else
            elexs_folder_sync_of(target);
        free(temporary);
    }
    free(target);
    return failure;
}

int elexs_replace_small_file(const char *path, const char *text, size_t length)
{
    return elexs_replace_file(path, text, length, 0600);
}
