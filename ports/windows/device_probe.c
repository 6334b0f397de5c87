/* What is at a COM port's name now, for set: there when Windows lists it (device_probe.h). */
#include "device_probe.h"

#include "com_ports.h"

#include <stddef.h>

enum device_presence probe_device(const char *path, const char **kind, int *failure)
{
    *kind = NULL;
    *failure = 0;
    struct com_ports ports;
    com_ports_survey(&ports);
    const struct com_port *port = com_port_find(&ports, com_port_number(path));
    const int there = port != NULL && port->present;
    com_ports_free(&ports);
    return there ? DEVICE_THERE : DEVICE_MISSING;
}

int is_symbolic_link(const char *path)
{
    (void)path;
    /* MoveFileExW replaces a link at the file's place rather than writing through it, so
     * nothing is said of one. */
    return 0;
}
