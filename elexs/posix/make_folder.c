#include "make_folders.h"

#include <errno.h>
#include <sys/stat.h>

int elexs_make_one_folder(const char *path)
{
    return mkdir(path, 0700) == 0 ? 0 : errno;
}
