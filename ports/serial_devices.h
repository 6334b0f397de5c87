/* The serial devices of this machine, as a source of them reports them: every tty that a device
 * backs, with its driver, the USB vendor:product and serial number of the adapter behind it, and
 * its stable names in /dev/serial/by-id. The tool's source is libudev (udev_serial_source.h);
 * the tests hand in one of their own. Nothing here opens a device: opening a serial port can
 * raise its DTR and RTS lines, which resets some devices. */
#ifndef VELORIN_PORTS_SERIAL_DEVICES_H
#define VELORIN_PORTS_SERIAL_DEVICES_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { SERIAL_BY_ID_NAMES = 4, SERIAL_NAME_CAPACITY = 320 };

struct serial_device {
    char node[SERIAL_NAME_CAPACITY];   /* /dev/ttyUSB0 */
    char driver[64];                   /* "" when none is bound */
    char usb_id[16];                   /* "0403:6001", or "" for a device not on USB */
    char serial[128];                  /* the USB serial number, or "" */
    char by_id[SERIAL_BY_ID_NAMES][SERIAL_NAME_CAPACITY]; /* in name order */
    size_t by_id_count;
};

enum serial_devices_state {
    SERIAL_DEVICES_LISTED,      /* by the device manager, with the names it gave them */
    SERIAL_DEVICES_NO_DATABASE, /* from the kernel alone: no udev database here (a container,
                                 * a system without udev), so no /dev/serial/by-id names */
    SERIAL_DEVICES_UNLISTED     /* the source failed; failure says why */
};

struct serial_devices {
    struct serial_device *devices;
    size_t count, capacity;
    enum serial_devices_state state;
    int failure; /* an errno value, for UNLISTED */
};

/* A source of serial devices: adds each one to list (serial_devices_add) and sets its state. */
typedef void (*serial_source)(struct serial_devices *list);

/* Adds link to device's by-id names when it is one (a name under /dev/serial/by-id/), keeping
 * them in name order; other links (by-path, a rule's own name) are no by-id names. */
void serial_device_add_link(struct serial_device *device, const char *link);

/* Appends a copy of device; 0, or ENOMEM (the list is as it was). */
int serial_devices_add(struct serial_devices *list, const struct serial_device *device);

/* What source reports, sorted by node (ttyS2 before ttyS10), into *list. */
void serial_devices_survey(serial_source source, struct serial_devices *list);
void serial_devices_free(struct serial_devices *list);

/* The listing's "Serial devices:" part. */
void print_serial_devices(FILE *out, const struct serial_devices *list);

/* The first by-id name of the device whose node is exactly node (the kernel's name for it, as a
 * technician types it), into name; 1 when there is one. */
int serial_by_id_name(const struct serial_devices *list, const char *node, char *name,
                      size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
