/* Whether the record can be kept in a folder: one check for the library, which records there,
 * and for velorin-log, which tells a technician before the program is started (see elexs.h,
 * THE RECORD). */
#ifndef ELEXS_RECORD_FOLDER_H
#define ELEXS_RECORD_FOLDER_H

#include "files.h"

#include <stddef.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* mkdir -p of path (which it changes and restores on the way), each folder made 0700: the
 * record's, and the state folders above it, are the user's alone. 0, or the errno value. */
int elexs_make_folders(char *path);

/* Makes the folder (and the folders above it) 0700 when missing, then opens it, read only and
 * close-on-exec, never through a link: its descriptor when the record can be kept there (a
 * folder of this user's, which this user may write in). -1 otherwise, with why set to the
 * reason in words ("it is a symbolic link, ..."). */
elexs_folder elexs_record_open_folder(const char *folder, char *why, size_t capacity);

/* The order of a folder's record files, oldest first, for the bound and for every reader: by
 * when each was last written (its modification time, which the library keeps in order even
 * when the clock was set back), then by name. Names alone tell when a run began by a clock that
 * may have been wrong. Negative, 0 or positive, as strcmp. */
int elexs_record_file_order(const struct timespec *written, const char *name,
                            const struct timespec *other_written, const char *other_name);

#ifdef __cplusplus
}
#endif

#endif
