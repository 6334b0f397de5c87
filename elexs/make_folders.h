/* mkdir -p, written once over each system's one-level mkdir and its rules for where a path's root
 * ends (path_rules.c) and what separates its folders. */
#ifndef ELEXS_MAKE_FOLDERS_H
#define ELEXS_MAKE_FOLDERS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* mkdir -p of path (which it changes and restores on the way), each new folder made with mode on
 * POSIX (0700 for the record's and the state folders above it, which are the user's alone); on
 * Windows a new folder takes the rights of the one it is in. 0, or the errno value. */
int elexs_make_folders(char *path, unsigned mode);

/* One folder, as elexs_make_folders makes each: 0, EEXIST when something is there already, or
 * another errno value. */
int elexs_make_one_folder(const char *path, unsigned mode);

/* Whether c ends a folder's name in a path: '/'; '\\' or '/'. */
int elexs_is_separator(char c);

/* How many leading bytes of path name a root, which is never made: 1 for "/", 3 for "C:\", all of
 * "\\server\share\". */
size_t elexs_path_root_length(const char *path);

#ifdef __cplusplus
}
#endif

#endif
