/*
 * Keeps a growing list of serial devices, prints it, and finds a node's by-id name in it. A survey
 * empties the list, lets the source fill it through serial_devices_add, then sorts it;
 * serial_devices_free releases the array afterwards. By-id names are kept sorted as they are
 * added, so a lookup can take the first.
 */
#include "serial_devices.h"

#include "list_room.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

static const char by_id_folder[] = "/dev/serial/by-id/";

void serial_device_add_link(struct serial_device *device, const char *link)
{
    if (strncmp(link, by_id_folder, sizeof by_id_folder - 1) != 0
        || strlen(link) >= SERIAL_NAME_CAPACITY)
        return;
    size_t at = 0;
    while (at < device->by_id_count && strcmp(device->by_id[at], link) < 0)
        ++at;
    if (at == SERIAL_BY_ID_NAMES)
        return; /* the first names in order are kept */
    /* When full, the last name gives way. With b, d, e, f held, adding c drops f, moves d and e up
       one, and puts c at index 1. */
    if (device->by_id_count == SERIAL_BY_ID_NAMES)
        --device->by_id_count;
    memmove(device->by_id[at + 1], device->by_id[at],
            (device->by_id_count - at) * sizeof device->by_id[0]);
    snprintf(device->by_id[at], SERIAL_NAME_CAPACITY, "%s", link);
    ++device->by_id_count;
}

int serial_devices_add(struct serial_devices *list, const struct serial_device *device)
{
    void *devices = list->devices;
    /* The array may move when it grows, so the pointer is stored back only on success. */
    if (list_room_for_one(&devices, &list->capacity, list->count, sizeof *list->devices) != 0)
        return ENOMEM;
    list->devices = devices;
    list->devices[list->count++] = *device;
    return 0;
}

static int by_node(const void *a, const void *b)
{
    return strverscmp(((const struct serial_device *)a)->node,
                      ((const struct serial_device *)b)->node);
}

void serial_devices_survey(serial_source source, struct serial_devices *list)
{
    /* Clears without freeing, so a list that still owns devices must be freed first. */
    memset(list, 0, sizeof *list);
    source(list);
    if (list->count > 1)
        qsort(list->devices, list->count, sizeof *list->devices, by_node);
}

void serial_devices_free(struct serial_devices *list)
{
    free(list->devices);
    /* Leaves an empty list, on which another call only frees NULL. */
    memset(list, 0, sizeof *list);
}

void print_serial_devices(FILE *out, const struct serial_devices *list)
{
    fprintf(out, "Serial devices:\n");
    /* Returns before the count is looked at, so a failed survey is not told as "none found". */
    if (list->state == SERIAL_DEVICES_UNLISTED) {
        fprintf(out, "  cannot be listed: %s\n", strerror(list->failure));
        return;
    }
    if (list->count == 0)
        fprintf(out, "  none found\n");
    for (size_t i = 0; i < list->count; ++i) {
        const struct serial_device *device = &list->devices[i];
        fprintf(out, "  %s", device->node);
        if (device->driver[0] != '\0')
            fprintf(out, "  driver %s", device->driver);
        if (device->usb_id[0] != '\0')
            fprintf(out, "  USB %s", device->usb_id);
        if (device->serial[0] != '\0')
            fprintf(out, "  serial %s", device->serial);
        fprintf(out, "\n");
        for (size_t k = 0; k < device->by_id_count; ++k)
            fprintf(out, "      %s\n", device->by_id[k]);
    }
    if (list->state == SERIAL_DEVICES_NO_DATABASE)
        fprintf(out, "  (this machine has no udev database, as in a container: the devices are "
                     "the kernel's, without their /dev/serial/by-id names)\n");
}

int serial_by_id_name(const struct serial_devices *list, const char *node, char *name,
                      size_t capacity)
{
    for (size_t i = 0; i < list->count; ++i) {
        const struct serial_device *device = &list->devices[i];
        /* Compares the text only: a link to the node does not match. Without a match, or without
           by-id names, name is left unwritten. */
        if (strcmp(device->node, node) == 0 && device->by_id_count > 0) {
            snprintf(name, capacity, "%s", device->by_id[0]);
            return 1;
        }
    }
    return 0;
}
