#include "udev_serial_source.h"

#include <errno.h>
#include <libudev.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Where udev keeps what it found out about each device (its links among them); without it,
 * libudev still lists the devices, from sysfs. */
static const char udev_database[] = "/run/udev/data";

static void copy(char *to, size_t capacity, const char *from)
{
    snprintf(to, capacity, "%s", from != NULL ? from : "");
}

/* The serial core of newer kernels puts devices of its own (subsystem serial-base) between the
 * tty and the hardware; the driver that tells what the device is sits on the hardware. */
static const char *hardware_driver(struct udev_device *tty)
{
    for (struct udev_device *device = udev_device_get_parent(tty); device != NULL;
         device = udev_device_get_parent(device)) {
        const char *driver = udev_device_get_driver(device);
        const char *subsystem = udev_device_get_subsystem(device);
        if (driver != NULL && (subsystem == NULL || strcmp(subsystem, "serial-base") != 0))
            return driver;
    }
    return NULL;
}

static void add_tty(struct udev_device *tty, struct serial_devices *list)
{
    /* A virtual console or a pseudo-terminal has no device behind it. */
    const char *node = udev_device_get_devnode(tty);
    if (node == NULL || udev_device_get_parent(tty) == NULL)
        return;
    /* The serial core keeps a tty for every legacy UART slot; type 0 is a slot with no UART. */
    const char *type = udev_device_get_sysattr_value(tty, "type");
    if (type != NULL && strcmp(type, "0") == 0)
        return;

    struct serial_device device;
    memset(&device, 0, sizeof device);
    copy(device.node, sizeof device.node, node);
    copy(device.driver, sizeof device.driver, hardware_driver(tty));
    struct udev_device *usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb",
                                                                            "usb_device");
    if (usb != NULL) {
        const char *vendor = udev_device_get_sysattr_value(usb, "idVendor");
        const char *product = udev_device_get_sysattr_value(usb, "idProduct");
        snprintf(device.usb_id, sizeof device.usb_id, "%.4s:%.4s", vendor ? vendor : "",
                 product ? product : "");
        copy(device.serial, sizeof device.serial, udev_device_get_sysattr_value(usb, "serial"));
    }
    struct udev_list_entry *link;
    udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(tty))
        serial_device_add_link(&device, udev_list_entry_get_name(link));
    if (serial_devices_add(list, &device) != 0) {
        list->state = SERIAL_DEVICES_UNLISTED;
        list->failure = ENOMEM;
    }
}

void udev_serial_devices(struct serial_devices *list)
{
    list->state = access(udev_database, F_OK) == 0 ? SERIAL_DEVICES_LISTED
                                                   : SERIAL_DEVICES_NO_DATABASE;
    errno = 0;
    struct udev *udev = udev_new();
    struct udev_enumerate *ttys = udev != NULL ? udev_enumerate_new(udev) : NULL;
    int failure = ttys == NULL ? (errno != 0 ? errno : ENOMEM) : 0;
    if (failure == 0)
        failure = -udev_enumerate_add_match_subsystem(ttys, "tty");
    if (failure == 0)
        failure = -udev_enumerate_scan_devices(ttys);
    if (failure != 0) {
        list->state = SERIAL_DEVICES_UNLISTED;
        list->failure = failure;
    } else {
        struct udev_list_entry *entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(ttys))
        {
            struct udev_device *tty =
                udev_device_new_from_syspath(udev, udev_list_entry_get_name(entry));
            if (tty == NULL)
                continue;
            add_tty(tty, list);
            udev_device_unref(tty);
        }
    }
    udev_enumerate_unref(ttys);
    udev_unref(udev);
}
