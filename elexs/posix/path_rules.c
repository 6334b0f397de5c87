/* What names a device and what is an absolute folder, on POSIX: a path from the root. Pure, for
 * the parsers of the setting files. */
#include "files.h"
#include "make_folders.h"
#include "text.h"

#include <errno.h>

int elexs_default_device(unsigned port, char *path, size_t capacity)
{
    elexs_put_path(path, capacity, "/dev/ttyS%u", port > 0 ? port - 1 : 0);
    return capacity > 0 && path[0] != '\0' ? 0 : ENAMETOOLONG;
}

int elexs_is_device_name(const char *text, size_t length)
{
    return length > 0 && text[0] == '/';
}

int elexs_is_absolute_folder(const char *text, size_t length)
{
    return length > 0 && text[0] == '/';
}

int elexs_is_separator(char c)
{
    return c == '/';
}

size_t elexs_path_root_length(const char *path)
{
    return path[0] == '/' ? 1 : 0;
}
