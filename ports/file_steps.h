/* The system's steps beneath atomic_file.c's rules: a new file beside the one it replaces, its
 * bytes on the disk, the rename over the old one, the folders, and the lock file's lock. One
 * implementation per system (posix/, windows/); the order of the steps and what is left behind
 * when one fails are atomic_file.c's. Failures are errno values, so that the messages say the
 * same on both systems. */
#ifndef VELORIN_PORTS_FILE_STEPS_H
#define VELORIN_PORTS_FILE_STEPS_H

#include "make_folders.h"

#include <stddef.h>
#include <stdint.h>

enum { FILE_STEPS_PATH_CAPACITY = 4096 };

/* A descriptor on POSIX, a handle on Windows. */
typedef intptr_t steps_handle;
#define STEPS_NO_HANDLE ((steps_handle)-1)

struct new_file {
    char temporary[FILE_STEPS_PATH_CAPACITY];
    steps_handle handle;
    unsigned mode; /* POSIX: the old file's mode, or 0644 */
};

/* 1 for a character that ends a folder's name in a path, and how many leading bytes of path name
 * a root that is never made: the library's rules (make_folders.h). */
static inline int steps_is_separator(char c)
{
    return elexs_is_separator(c);
}

static inline size_t steps_root_length(const char *path)
{
    return elexs_path_root_length(path);
}

/* Makes one folder: 0, EEXIST when something is there already, or another errno value. */
int steps_make_folder(const char *path, unsigned mode);

/* 0 when path is a folder, ENOTDIR when it is something else, or another errno value. */
int steps_folder_check(const char *path);

/* A new empty file, nobody's but this writer's, in the folder named by the first folder_length
 * bytes of path. */
int steps_new_file(const char *path, size_t folder_length, struct new_file *file);

/* All size bytes; then on the disk and closed. */
int steps_write(struct new_file *file, const char *bytes, size_t size);
int steps_close_on_disk(struct new_file *file);

/* The new file in place of path: a symbolic link at path is replaced, never followed. */
int steps_rename_over(struct new_file *file, const char *path);

/* Closed if it is still open, and gone. */
void steps_discard(struct new_file *file);

/* The rename on the disk too, where the system needs its folder flushed for that. */
void steps_sync_folder(const char *folder);

/* The lock file, opened (made when missing, never through a link), and a try at its lock:
 * 0, EWOULDBLOCK when another writer holds it, or another errno value. */
int steps_open_lock_file(const char *name, steps_handle *lock);
int steps_try_lock(steps_handle lock);
void steps_close(steps_handle handle);
void steps_nap_ms(int ms);

#endif
