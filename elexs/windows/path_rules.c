/* What names a device and what is an absolute folder, on Windows. A port is named as Windows
 * numbers it, COM7, or in the form that also reaches COM10 and above, \\.\COM12; a folder from a
 * drive (C:\Logs) or a share (\\server\logs). Pure, for the parsers of the setting files. */
#include "files.h"
#include "make_folders.h"
#include "port_name.h"
#include "text.h"

#include <errno.h>

/* COMn itself; the open reaches it as \\.\COMn, the only form that reaches COM10 and above. */
int elexs_default_device(unsigned port, char *path, size_t capacity)
{
    elexs_put_path(path, capacity, "COM%u", port);
    return capacity > 0 && path[0] != '\0' ? 0 : ENAMETOOLONG;
}

int elexs_is_device_name(const char *text, size_t length)
{
    return elexs_port_device_number(text, length) != 0;
}

int elexs_is_absolute_folder(const char *text, size_t length)
{
    const int drive = length >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))
                      && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
    const int share = length >= 3 && text[0] == '\\' && text[1] == '\\' && text[2] != '.' && text[2] != '?';
    return drive || share;
}

int elexs_is_separator(char c)
{
    return c == '\\' || c == '/';
}

size_t elexs_path_root_length(const char *path)
{
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':')
        return elexs_is_separator(path[2]) ? 3 : 2;
    /* \\server\share\: a share is never made. */
    if (elexs_is_separator(path[0]) && elexs_is_separator(path[1])) {
        size_t at = 2;
        for (int parts = 0; parts < 2 && path[at] != '\0'; ++parts) {
            while (path[at] != '\0' && !elexs_is_separator(path[at]))
                ++at;
            if (path[at] != '\0')
                ++at;
        }
        return at;
    }
    return elexs_is_separator(path[0]) ? 1 : 0;
}
