/* The part of velorin-ports' listing that is the same on every system: the two ports files, and
 * for COM1..COM8 and every other name that is mapped, the device it stands for now, where that
 * comes from, and what is at it now, as the system's part of the listing tells it. */
#ifndef VELORIN_PORTS_NAMES_LISTING_H
#define VELORIN_PORTS_NAMES_LISTING_H

#include <stddef.h>

/* What is at a device's name now, in words, into state: "exists, free". */
typedef void (*device_describer)(const char *path, char *state, size_t capacity, void *context);

/* Prints "Ports files:" and "Port names ...:" to standard output. */
void show_names_listing(device_describer describe, void *context);

enum { NAMES_ALWAYS_SHOWN = 8 };

#endif
