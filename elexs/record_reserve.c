#include "record_reserve.h"

#include "files.h"
#include "record_folder.h"
#include "settings.h"

#include <stdint.h>
#include <string.h>

/* Bytes that no file system stores in less than their length: a compressing one would keep a
 * run of one byte in a block or none. */
static const unsigned char *reserve_bytes(void)
{
    static unsigned char bytes[ELEXS_RECORD_RESERVE_BYTES];
    static int made;
    if (!made) {
        uint32_t state = 0x9e3779b9u;
        for (size_t i = 0; i < sizeof bytes; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bytes[i] = (unsigned char)state;
        }
        made = 1;
    }
    return bytes;
}

void elexs_record_reserve_keep(void)
{
    char file[ELEXS_PATH_CAPACITY];
    elexs_record_reserve_file(file, sizeof file);
    if (elexs_make_folders_above(file) != 0)
        return;
    /* A full disk keeps what went in: the rest comes when the record works again. */
    elexs_own_file_fill(file, reserve_bytes(), ELEXS_RECORD_RESERVE_BYTES);
}

int elexs_record_reserve_give_back(void)
{
    char file[ELEXS_PATH_CAPACITY];
    elexs_record_reserve_file(file, sizeof file);
    uint64_t size = 0;
    if (file[0] == '\0' || elexs_own_file_size(file, &size) != 0)
        return 0; /* none, or nothing of the library's: a link, a folder, another user's file */
    if (size > ELEXS_RECORD_RESERVE_STEP)
        return elexs_own_file_cut(file, (size - 1) / ELEXS_RECORD_RESERVE_STEP * ELEXS_RECORD_RESERVE_STEP) == 0;
    /* The last block goes with the file: a disk out of inodes then has one for the problem
     * file's temporary file. */
    elexs_remove_file(file);
    return 1;
}
