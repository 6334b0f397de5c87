/* The machine's serial devices as libudev lists them, the platform's own view of its devices. */
#ifndef VELORIN_PORTS_UDEV_SERIAL_SOURCE_H
#define VELORIN_PORTS_UDEV_SERIAL_SOURCE_H

#include "serial_devices.h"

/* A serial_source. */
void udev_serial_devices(struct serial_devices *list);

#endif
