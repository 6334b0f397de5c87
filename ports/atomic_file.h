/* Putting a new ports file in its place so that a reader sees either the old file or the new
 * one, never half of either, and so that two writers at once each keep the other's change. */
#ifndef VELORIN_PORTS_ATOMIC_FILE_H
#define VELORIN_PORTS_ATOMIC_FILE_H

#include "file_steps.h"

#include <stddef.h>

/* Makes the folders of path that are missing, each with mode (as "mkdir -p" would). 0 or an
 * errno value. */
int make_parent_folders(const char *path, unsigned mode);

/* Writes size bytes as path's new content: to a new file in the same folder, flushed to disk,
 * then renamed over path. A symbolic link at path is replaced by the file, never followed. The
 * new file keeps the mode of the old one, or gets 0644 (POSIX). 0 or an errno value; on failure
 * path is untouched and nothing is left behind. */
int replace_file(const char *path, const char *text, size_t size);

/* Waits up to wait_ms for the lock that writers of path take around their read, edit and
 * replace_file: a lock on "<path>.lock", a file of its own that the rename leaves in place
 * (a lock on path itself would go with the file that the rename swaps away). Gives 0 and the
 * handle to give to release_lock in *lock, ENOENT when path's folder is missing, EWOULDBLOCK
 * when another writer held it all that time, or another errno value. */
int lock_beside(const char *path, int wait_ms, steps_handle *lock);
void release_lock(steps_handle lock);

#endif
