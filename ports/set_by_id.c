/* set on Linux: a device's kernel name is written as the by-id name udev gives the same device. */
#include "set_command.h"

#include "serial_devices.h"

#include <stdio.h>

int set_port(unsigned port, const char *path, int system, int force, int echo,
             serial_source devices)
{
    if (!force) {
        const int refused = refused_device(port, path);
        if (refused != 0)
            return refused;
    }
    /* ttyUSB and ttyACM numbers follow the order the adapters were found in; the by-id name of
     * the same adapter stays when that order changes. A link the technician chose (by-path, a
     * rule's own name) is kept as it is. */
    char by_id[SERIAL_NAME_CAPACITY];
    const char *chosen = path;
    struct serial_devices list;
    serial_devices_survey(devices, &list);
    if (serial_by_id_name(&list, path, by_id, sizeof by_id) && usable_path(by_id)) {
        chosen = by_id;
        printf("using %s for %s: the same device, under a name that stays when the USB order "
               "changes\n",
               chosen, path);
    }
    serial_devices_free(&list);
    return set_mapping(port, path, chosen, system, echo);
}
