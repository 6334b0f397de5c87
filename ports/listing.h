/* What velorin-ports shows without arguments: the machine's serial devices, the two ports files,
 * and for COM1..COM8 and every other name that is mapped, the device it stands for now, where
 * that comes from, and whether the device is there and free. */
#ifndef VELORIN_PORTS_LISTING_H
#define VELORIN_PORTS_LISTING_H

#include "serial_devices.h"

/* Prints to standard output, the serial devices as devices gives them; gives the exit status. */
int show_listing(serial_source devices);

#endif
