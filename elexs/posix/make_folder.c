/*
 * Makes one folder, not its parents; an existing one gives EEXIST.
 */
#include "make_folders.h"

#include <errno.h>
#include <sys/stat.h>

int elexs_make_one_folder(const char *path, unsigned mode)
{
    return mkdir(path, (mode_t)mode) == 0 ? 0 : errno;
}
