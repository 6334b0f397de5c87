/* The record's reserve: a few blocks of the disk that holds the problem file, taken while the
 * record works and given back when the problem file finds no room. The record's folder is
 * usually on the same file system as the problem file, so a record that has filled the disk
 * would otherwise leave no room for the one word support looks for. One file for the user,
 * shared by every program that records, the library's own: see files.h,
 * elexs_record_reserve_file. */
#ifndef ELEXS_RECORD_RESERVE_H
#define ELEXS_RECORD_RESERVE_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    /* Room for the problem file written through a temporary file and renamed over: measured,
     * on ext4 with 4 KiB blocks its text takes one block, and its folder up to two more, for
     * the temporary file's entry and the new name's when the folder's block is full (the
     * folder then becomes indexed: two blocks); on tmpfs the text's one page. A block more for
     * an index that splits. */
    ELEXS_RECORD_RESERVE_BYTES = 16 * 1024,
    /* What is given back at a time: a block, so that the record finds no room left over. */
    ELEXS_RECORD_RESERVE_STEP = 4 * 1024
};

/* Makes the reserve whole where it is missing or short, with as much as the disk takes: when
 * the record begins and whenever it works again. Nothing is said when it cannot be. */
void elexs_record_reserve_keep(void);

/* Gives the reserve's last block back to the disk, the file itself with the last one: 1 when
 * something was given back, 0 when nothing of the reserve is left to give. */
int elexs_record_reserve_give_back(void);

#ifdef __cplusplus
}
#endif

#endif
