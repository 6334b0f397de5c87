/* The baud rates the library takes on Windows: those a PC's UART and the usual USB adapters do.
 * The DCB takes any number; the speed read back after SetCommState tells what the port took. */
#include "mode_string.h"

#include <stddef.h>

static const unsigned long rates[] = {110,   300,    600,    1200,   2400,   4800,   9600,
                                      14400, 19200,  38400,  56000,  57600,  115200, 128000,
                                      230400, 256000, 460800, 921600};

elexs_speed elexs_speed_for_baud(unsigned long baud)
{
    for (size_t i = 0; i < sizeof rates / sizeof rates[0]; ++i)
        if (rates[i] == baud)
            return baud;
    return ELEXS_NO_SPEED;
}

unsigned long elexs_baud_for_speed(elexs_speed speed)
{
    return elexs_speed_for_baud(speed);
}
