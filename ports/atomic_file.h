/* What putting a new ports file in its place needs around the library's elexs_replace_file,
 * which writes it whole or not at all: its folders, and a lock, so that two writers at once each
 * keep the other's change. */
#ifndef VELORIN_PORTS_ATOMIC_FILE_H
#define VELORIN_PORTS_ATOMIC_FILE_H

#include "file_steps.h"

#include <stddef.h>

/* Makes the folders of path that are missing, each with mode (as "mkdir -p" would). 0 or an
 * errno value. */
int make_parent_folders(const char *path, unsigned mode);

/* Waits up to wait_ms for the lock that writers of path take around their read, edit and
 * replace_file: a lock on "<path>.lock", a file of its own that the rename leaves in place
 * (a lock on path itself would go with the file that the rename swaps away). Gives 0 and the
 * handle to give to release_lock in *lock, ENOENT when path's folder is missing, EWOULDBLOCK
 * when another writer held it all that time, or another errno value. */
int lock_beside(const char *path, int wait_ms, steps_handle *lock);
void release_lock(steps_handle lock);

#endif
