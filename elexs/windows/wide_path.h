/* UTF-8 paths made into the wide ones Windows' file functions take. */
#ifndef ELEXS_WIDE_PATH_H
#define ELEXS_WIDE_PATH_H

#include <stddef.h>
#include <wchar.h>

/* path in UTF-8 into wide (capacity wide characters): 0, or ENAMETOOLONG / EILSEQ. */
int elexs_wide_path(const char *path, wchar_t *wide, size_t capacity);

/* A wide folder from the environment (APPDATA, LOCALAPPDATA, PROGRAMDATA) in UTF-8 into path;
 * "" when it is unset, not absolute or does not fit. */
void elexs_environment_folder(const wchar_t *variable, char *path, size_t capacity);

/* The last error of a Windows call as an errno value, for the library's messages. */
int elexs_errno_of_windows_error(unsigned long error);

#include "files.h"

#include <windows.h>

/* The record's folder, held by handle, at path (record_folder.c makes it, files.c uses it). */
elexs_folder elexs_windows_folder(HANDLE handle, const wchar_t *path);

/* Whether a pipe's write end has room for length bytes now, so that a write cannot block on a
 * reader that takes nothing: 1 or 0; -1 when that cannot be told (under Wine, a pipe of the
 * Linux side). */
int elexs_pipe_has_room(HANDLE pipe, size_t length);

#endif
