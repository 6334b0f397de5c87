/* Whether the record can be kept in a folder: one check for the library, which records there,
 * and for velorin-log, which tells a technician before the program is started (see elexs.h,
 * THE RECORD). */
#ifndef ELEXS_RECORD_FOLDER_H
#define ELEXS_RECORD_FOLDER_H

#include "files.h"
#include "make_folders.h"

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* elexs_make_folders of the folder that holds file (the state folder of the problem file and
 * the reserve). 0, or the errno value; EINVAL for a name with no folder in it. */
int elexs_make_folders_above(char *file);

/* Makes the folder (and the folders above it) 0700 when missing, then opens it, read only and
 * close-on-exec, never through a link: its descriptor when the record can be kept there. One
 * list of refusals for every system, each asked of the system: a path that is not absolute, a
 * name the system takes for a device, a link, a file, another user's folder, one this user may
 * not write in. ELEXS_NO_FOLDER then, with why set to the reason in words ("it is a symbolic
 * link, ..."). */
elexs_folder elexs_record_open_folder(const char *folder, char *why, size_t capacity);

/* Whether the record can be kept in the folder open as folder, by the same rule on every
 * system: a folder of this user's, which this user may write in. NULL when it can; else the
 * reason in words ("it belongs to another user"). */
const char *elexs_record_folder_refusal(elexs_folder folder);

/* The system's step beneath elexs_record_open_folder (posix/, windows/): the folder at path
 * opened, read only and close-on-exec (on POSIX a descriptor above 2), and held, never through a
 * link. ELEXS_NO_FOLDER when it cannot be, with *failure ELOOP when it is a link, ENOTDIR when it
 * is something other than a folder, or another errno value. */
elexs_folder elexs_record_folder_hold(const char *path, int *failure);

/* The order of a folder's record files, oldest first, for the bound and for every reader: by
 * when each was last written (its modification time, which the library keeps in order even
 * when the clock was set back), then by name. Names alone tell when a run began by a clock that
 * may have been wrong. Negative, 0 or positive, as strcmp. */
int elexs_record_file_order(const struct timespec *written, const char *name,
                            const struct timespec *other_written, const char *other_name);

/* The record files (struct elexs_record_file, files.h) in the folder open as folder (a
 * descriptor on POSIX): regular files (never through a link) named
 * as the library names them, oldest first (elexs_record_file_order). With own_only, only this
 * user's: the bound neither counts nor touches another user's files in a shared folder. Gives
 * their count and *files, freed with elexs_record_free_files; -1 (and no files) when the folder
 * cannot be listed. Short of memory, the files listed so far. */
long elexs_record_list_files(elexs_folder folder, int own_only, struct elexs_record_file **files);
void elexs_record_free_files(struct elexs_record_file *files, long count);

#ifdef __cplusplus
}
#endif

#endif
