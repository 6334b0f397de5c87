/* The system's steps beneath atomic_file.c's rules: the folder check, and the lock file's lock. One
 * implementation per system (posix/, windows/). Failures are errno values, so that the messages
 * say the same on both systems. */
#ifndef VELORIN_PORTS_FILE_STEPS_H
#define VELORIN_PORTS_FILE_STEPS_H

#include <stddef.h>
#include <stdint.h>

enum { FILE_STEPS_PATH_CAPACITY = 4096 };

/* A descriptor on POSIX, a handle on Windows. */
typedef intptr_t steps_handle;
#define STEPS_NO_HANDLE ((steps_handle)-1)

/* 0 when path is a folder, ENOTDIR when it is something else, or another errno value. */
int steps_folder_check(const char *path);

/* The lock file, opened (made when missing, never through a link), and a try at its lock:
 * 0, EWOULDBLOCK when another writer holds it, or another errno value. */
int steps_open_lock_file(const char *name, steps_handle *lock);
int steps_try_lock(steps_handle lock);
void steps_close(steps_handle handle);
void steps_nap_ms(int ms);

#endif
