/* The messages file: where the technician's lines go when the process has no standard error to
 * take them (on Windows, a program started from the Start menu). messages.log in the library's
 * own folder, each line dated in local time, as the file is read on its own; kept to
 * ELEXS_MESSAGES_LIMIT by moving the full one over messages.old.log; never written through a
 * link. The rules are messages_file.c's; beneath them each system that keeps the file gives the
 * steps below (windows/messages_file.c). */
#ifndef ELEXS_MESSAGES_FILE_H
#define ELEXS_MESSAGES_FILE_H

#include "files.h"

#include <stddef.h>
#include <stdint.h>
#include <time.h>

enum { ELEXS_MESSAGES_LIMIT = 1 << 20 };

/* Appends the length bytes of line (its '\n' included) to the messages file, or nothing when it
 * cannot be written. */
void elexs_messages_file_append(const char *line, size_t length);

/* The folder that holds the messages file (%LOCALAPPDATA%\elexs); "" when none can be named. */
void elexs_messages_folder(char *path, size_t capacity);

/* Whether the file name in folder is a link. */
int elexs_messages_is_link(const char *folder, const char *name);

/* The file name in folder, opened to append to (made when missing, never through a link, open
 * to the other programs that write it), and its size in *size (0 when that cannot be told); or
 * ELEXS_NO_FILE. */
elexs_file elexs_messages_open(const char *folder, const char *name, uint64_t *size);

/* Writes the length bytes in one call; then closed. */
void elexs_messages_write(elexs_file file, const char *bytes, size_t length);
void elexs_messages_close(elexs_file file);

/* The file from in folder moved over the file to there. */
void elexs_messages_move(const char *folder, const char *from, const char *to);

/* The local time, as the operator's clock shows it. */
void elexs_messages_local_time(struct tm *now);

#endif
