#include "serial_devices.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char tty_class[] = "/sys/class/tty";
static const char by_id_folder[] = "/dev/serial/by-id";

/* The first line of a sysfs attribute, without its line end; "" when it cannot be read. */
static void read_attribute(const char *path, char *value, size_t capacity)
{
    value[0] = '\0';
    FILE *file = fopen(path, "re");
    if (file == NULL)
        return;
    if (fgets(value, (int)capacity, file) == NULL)
        value[0] = '\0';
    fclose(file);
    value[strcspn(value, "\n")] = '\0';
}

/* The name of the driver bound to the device folder, "" when none is. */
static int driver_of(const char *device, char *driver, size_t capacity, int *on_serial_base)
{
    char link[PATH_MAX + 16];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "%s/driver", device);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = '\0';
    const char *slash = strrchr(target, '/');
    snprintf(driver, capacity, "%.63s", slash != NULL ? slash + 1 : target);
    *on_serial_base = strstr(target, "/bus/serial-base/") != NULL;
    return 1;
}

/* Driver and USB identity, walking up from the tty's device: newer kernels put a serial-base
 * "port" device between the tty and the driver that matters, and the USB identity sits on the
 * USB device above the interface. */
static void describe_device(const char *tty, struct serial_device *device)
{
    char link[PATH_MAX];
    char folder[PATH_MAX];
    snprintf(link, sizeof link, "%s/%s/device", tty_class, tty);
    if (realpath(link, folder) == NULL)
        return;
    for (int depth = 0; depth < 8 && strncmp(folder, "/sys/devices/", 13) == 0; ++depth) {
        char name[64];
        int on_serial_base = 0;
        if (device->driver[0] == '\0' && driver_of(folder, name, sizeof name, &on_serial_base)
            && !on_serial_base)
            snprintf(device->driver, sizeof device->driver, "%s", name);
        char attribute[PATH_MAX + 16];
        char vendor[16], product[16];
        snprintf(attribute, sizeof attribute, "%s/idVendor", folder);
        read_attribute(attribute, vendor, sizeof vendor);
        if (device->usb_id[0] == '\0' && vendor[0] != '\0') {
            snprintf(attribute, sizeof attribute, "%s/idProduct", folder);
            read_attribute(attribute, product, sizeof product);
            snprintf(device->usb_id, sizeof device->usb_id, "%.4s:%.4s", vendor, product);
            snprintf(attribute, sizeof attribute, "%s/serial", folder);
            read_attribute(attribute, device->serial, sizeof device->serial);
        }
        char *slash = strrchr(folder, '/');
        if (slash == NULL)
            break;
        *slash = '\0';
    }
}

/* A legacy UART slot the kernel keeps whether or not hardware is there: its type is 0
 * ("unknown"), and opening it gives EIO. */
static int is_empty_uart_slot(const char *tty)
{
    if (strncmp(tty, "ttyS", 4) != 0)
        return 0;
    char path[PATH_MAX];
    char type[16];
    snprintf(path, sizeof path, "%s/%s/type", tty_class, tty);
    read_attribute(path, type, sizeof type);
    return strcmp(type, "0") == 0;
}

static int by_node(const void *a, const void *b)
{
    return strverscmp(((const struct serial_device *)a)->node,
                      ((const struct serial_device *)b)->node);
}

/* Hands each /dev/serial/by-id name, with the node it leads to, to visit. */
static void for_each_by_id_name(void (*visit)(const char *link, const char *node, void *context),
                                void *context)
{
    DIR *folder = opendir(by_id_folder);
    if (folder == NULL)
        return;
    const struct dirent *entry;
    while ((entry = readdir(folder)) != NULL) {
        if (entry->d_name[0] == '.')
            continue;
        char link[SERIAL_NAME_CAPACITY];
        char node[PATH_MAX];
        snprintf(link, sizeof link, "%s/%s", by_id_folder, entry->d_name);
        if (realpath(link, node) != NULL)
            visit(link, node, context);
    }
    closedir(folder);
}

struct device_list {
    struct serial_device *devices;
    size_t count;
};

static void add_by_id_name(const char *link, const char *node, void *context)
{
    const struct device_list *list = context;
    for (size_t i = 0; i < list->count; ++i) {
        struct serial_device *device = &list->devices[i];
        if (strcmp(device->node, node) == 0 && device->by_id_count < SERIAL_BY_ID_NAMES)
            snprintf(device->by_id[device->by_id_count++], SERIAL_NAME_CAPACITY, "%s", link);
    }
}

struct serial_device *serial_devices_list(size_t *count)
{
    *count = 0;
    DIR *folder = opendir(tty_class);
    if (folder == NULL)
        return NULL;
    struct serial_device *devices = NULL;
    size_t capacity = 0;
    const struct dirent *entry;
    while ((entry = readdir(folder)) != NULL) {
        if (entry->d_name[0] == '.')
            continue;
        char device_link[PATH_MAX];
        snprintf(device_link, sizeof device_link, "%s/%s/device", tty_class, entry->d_name);
        if (access(device_link, F_OK) != 0 || is_empty_uart_slot(entry->d_name))
            continue;
        if (*count == capacity) {
            const size_t grown = capacity == 0 ? 8 : capacity * 2;
            struct serial_device *more = realloc(devices, grown * sizeof *devices);
            if (more == NULL)
                break;
            devices = more;
            capacity = grown;
        }
        struct serial_device *device = &devices[*count];
        memset(device, 0, sizeof *device);
        snprintf(device->node, sizeof device->node, "/dev/%s", entry->d_name);
        describe_device(entry->d_name, device);
        ++*count;
    }
    closedir(folder);
    if (*count == 0) {
        free(devices);
        return NULL;
    }
    qsort(devices, *count, sizeof *devices, by_node);
    struct device_list list = {devices, *count};
    for_each_by_id_name(add_by_id_name, &list);
    return devices;
}

struct by_id_choice {
    const char *wanted;
    char best[SERIAL_NAME_CAPACITY];
};

static void choose_by_id_name(const char *link, const char *node, void *context)
{
    struct by_id_choice *choice = context;
    /* readdir's order is the file system's; the smallest name keeps the choice stable. */
    if (strcmp(node, choice->wanted) == 0 && (choice->best[0] == '\0' || strcmp(link, choice->best) < 0))
        snprintf(choice->best, sizeof choice->best, "%s", link);
}

int serial_by_id_name(const char *node, char *name, size_t capacity)
{
    char wanted[PATH_MAX];
    if (realpath(node, wanted) == NULL)
        return 0;
    struct by_id_choice choice = {wanted, ""};
    for_each_by_id_name(choose_by_id_name, &choice);
    if (choice.best[0] == '\0')
        return 0;
    snprintf(name, capacity, "%s", choice.best);
    return 1;
}
