/* What names a device and what is an absolute folder, on POSIX: a path from the root. Pure, for
 * the parsers of the setting files. */
#include "files.h"
#include "text.h"

#include <errno.h>
#include <stdio.h>

const char elexs_device_name_rule[] = "the device path must be absolute (start with /)";
const char elexs_absolute_folder_rule[] = "the folder must be an absolute path (start with /)";

const char elexs_device_kind_text[] = "path";

void elexs_remap_hint(unsigned port, char *text, size_t capacity)
{
    snprintf(text, capacity, "velorin-ports set COM%u <device>", port);
}

void elexs_echo_hint(unsigned port, char *text, size_t capacity)
{
    snprintf(text, capacity, "velorin-ports set COM%u <device> --echo", port);
}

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
