/*
 * Makes a path's folders from the root down, cutting the string at each separator in turn.
 */
#include "make_folders.h"

#include <errno.h>

int elexs_make_folders(char *path, unsigned mode)
{
    char *p = path + elexs_path_root_length(path);
    if (*p == '\0')
        return 0;
    for (; *p != '\0'; ++p) {
        if (!elexs_is_separator(*p))
            continue;
        const char kept = *p;
        *p = '\0';
        const int failure = elexs_make_one_folder(path, mode);
        *p = kept;
        if (failure != 0 && failure != EEXIST)
            return failure;
    }
    /* For "/a/b" the loop makes "/a" alone; "/a/b" is made here. */
    const int failure = elexs_make_one_folder(path, mode);
    return failure == EEXIST ? 0 : failure;
}
