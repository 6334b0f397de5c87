/* Whose a file or folder is on Windows, and whether this process's user may make files in a
 * folder, from their security descriptors and the process's token (files.c asks). */
#ifndef ELEXS_WINDOWS_OWNER_H
#define ELEXS_WINDOWS_OWNER_H

#include <windows.h>

/* Whether the object held by handle (opened with READ_CONTROL) belongs to this process's user:
 * 1 or 0; 0 when that cannot be told. */
int elexs_handle_is_users(HANDLE handle);

/* The same for the file at path, without opening it. */
int elexs_path_is_users(const wchar_t *path);

/* Whether the folder held by handle (opened with READ_CONTROL) lets this process's user add a
 * file: 1 or 0; 0 when that cannot be told. */
int elexs_handle_lets_user_add_file(HANDLE handle);

#endif
