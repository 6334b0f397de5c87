/* What names a device and what is an absolute folder, on Windows. A port is named as Windows
 * numbers it, COM7, or in the form that also reaches COM10 and above, \\.\COM12; a folder from a
 * drive (C:\Logs) or a share (\\server\logs). Pure, for the parsers of the setting files. */
#include "files.h"
#include "port_name.h"
#include "text.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

const char elexs_device_name_rule[] = "the device must be a Windows port name, COM1 to COM255, e.g. COM7 or \\\\.\\COM12";
const char elexs_absolute_folder_rule[] = "the folder must be an absolute path (e.g. C:\\Logs\\elexs)";

const char elexs_device_kind_text[] = "port name (e.g. COM7)";

void elexs_remap_hint(unsigned port, char *text, size_t capacity)
{
    snprintf(text, capacity, "a line \"COM%u COM<n>\" in %%APPDATA%%\\elexs\\ports, COM<n> being the port Windows gave it", port);
}

void elexs_echo_hint(unsigned port, char *text, size_t capacity)
{
    snprintf(text, capacity, "the word echo at the end of the line \"COM%u <port>\" in %%APPDATA%%\\elexs\\ports", port);
}

/* COMn itself; the open reaches it as \\.\COMn, the only form that reaches COM10 and above. */
int elexs_default_device(unsigned port, char *path, size_t capacity)
{
    elexs_put_path(path, capacity, "COM%u", port);
    return capacity > 0 && path[0] != '\0' ? 0 : ENAMETOOLONG;
}

/* COM and a number 1..255 with no leading zero, in capitals or not (Windows' names are not). */
static int is_com_name(const char *text, size_t length)
{
    return elexs_port_name_number_any_case(text, length) != 0;
}

int elexs_is_device_name(const char *text, size_t length)
{
    if (length > 4 && memcmp(text, "\\\\.\\", 4) == 0)
        return is_com_name(text + 4, length - 4);
    return is_com_name(text, length);
}

int elexs_is_absolute_folder(const char *text, size_t length)
{
    const int drive = length >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))
                      && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
    const int share = length >= 3 && text[0] == '\\' && text[1] == '\\' && text[2] != '.' && text[2] != '?';
    return drive || share;
}
