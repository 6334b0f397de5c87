/* mkdir -p, written once over each system's one-level mkdir and its rules for where a path's root
 * ends (path_rules.c) and what separates its folders. */
#ifndef ELEXS_MAKE_FOLDERS_H
#define ELEXS_MAKE_FOLDERS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* mkdir -p of path (which it changes and restores on the way), each folder made 0700: the
 * record's, and the state folders above it, are the user's alone. 0, or the errno value. */
int elexs_make_folders(char *path);

/* One folder, 0700 on POSIX; on Windows with the rights of the folder it is made in: 0, EEXIST
 * when something is there already, or another errno value. */
int elexs_make_one_folder(const char *path);

/* Whether c ends a folder's name in a path: '/'; '\\' or '/'. */
int elexs_is_separator(char c);

/* How many leading bytes of path name a root, which is never made: 1 for "/", 3 for "C:\", all of
 * "\\server\share\". */
size_t elexs_path_root_length(const char *path);

#ifdef __cplusplus
}
#endif

#endif
