/* The serial devices of this machine as sysfs shows them: every tty that a device backs, with
 * its driver, the USB vendor:product and serial number of the adapter behind it, and its stable
 * names in /dev/serial/by-id. Nothing here opens a device: opening a serial port can raise its
 * DTR and RTS lines, which resets some devices. */
#ifndef VELORIN_PORTS_SERIAL_DEVICES_H
#define VELORIN_PORTS_SERIAL_DEVICES_H

#include <stddef.h>

enum { SERIAL_BY_ID_NAMES = 4, SERIAL_NAME_CAPACITY = 320 };

struct serial_device {
    char node[SERIAL_NAME_CAPACITY];   /* /dev/ttyUSB0 */
    char driver[64];                   /* "" when sysfs names none */
    char usb_id[16];                   /* "0403:6001", or "" for a device not on USB */
    char serial[128];                  /* the USB serial number, or "" */
    char by_id[SERIAL_BY_ID_NAMES][SERIAL_NAME_CAPACITY];
    size_t by_id_count;
};

/* The devices, sorted by name (ttyS2 before ttyS10), in a new array the caller frees; *count
 * set. NULL with *count 0 when there are none or sysfs cannot be read. */
struct serial_device *serial_devices_list(size_t *count);

/* The first /dev/serial/by-id name that leads to node, into name; 1 when there is one. */
int serial_by_id_name(const char *node, char *name, size_t capacity);

#endif
