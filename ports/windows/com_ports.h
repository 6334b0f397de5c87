/* The COM ports Windows knows of, from its registry: the device map (HARDWARE\DEVICEMAP\
 * SERIALCOMM), which lists the ports there now, and the devices' entries under
 * SYSTEM\CurrentControlSet\Enum, whose Device Parameters name their port (PortName) and, for an
 * FTDI-style adapter, its latency timer (LatencyTimer); a port whose link \\.\COMn answers
 * QueryDosDevice is there too. Nothing here opens a port. */
#ifndef VELORIN_PORTS_COM_PORTS_H
#define VELORIN_PORTS_COM_PORTS_H

#include <stddef.h>

enum { COM_PORT_TEXT = 256, COM_PORT_NO_LATENCY = -1 };

struct com_port {
    unsigned number;              /* n of COMn */
    char friendly[COM_PORT_TEXT]; /* "USB Serial Port (COM5)"; "" when no entry names it */
    char mapped_as[COM_PORT_TEXT]; /* the device map's name for it, "\Device\VCP0", or "" */
    char usb_id[16];              /* "0403:6001" from the entry's VID_ and PID_, or "" */
    char serial[128];             /* the adapter's serial number where Windows tells it, or "" */
    char key[COM_PORT_TEXT * 2];  /* the entry's key under Enum, "USB\VID_0403&PID_6001\A50285BI",
                                   * or "" for a port the device map alone lists */
    int present;                  /* there now */
    long latency_ms;              /* the driver's LatencyTimer, or COM_PORT_NO_LATENCY */
};

struct com_ports {
    struct com_port *ports; /* by number; an adapter Windows keeps a number for while it is
                             * unplugged is there with present 0 */
    size_t count, capacity;
};

void com_ports_survey(struct com_ports *list);
void com_ports_free(struct com_ports *list);

/* The first port numbered number that is there, else the first one at all; NULL when none. */
const struct com_port *com_port_find(const struct com_ports *list, unsigned number);

/* n of a device's name as a ports file or ELEXS_COM<n> holds one for Windows (COM7, com7,
 * \\.\COM12: the library's rule, elexs_is_device_name); 0 when it is none. */
unsigned com_port_number(const char *name);

/* The USB vendor:product and the serial number that a device's key under Enum tells:
 * "USB\VID_0403&PID_6001\A50285BI", "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000". A key Windows
 * made up for an adapter with no serial number holds '&' ("USB\VID_1A86&PID_7523\5&2C3D&0&2"):
 * no serial. Pure. */
void usb_identity_of_key(const char *key, char *usb_id, size_t id_capacity, char *serial,
                         size_t serial_capacity);

#endif
