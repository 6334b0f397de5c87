/* The baud rates termios has a speed constant for. */
#include "mode_string.h"

#include <stddef.h>

/* Both lookups walk this one table, so the two directions cannot disagree. The rates above 38400
   depend on the system's termios.h; one it lacks has no row and is reported as unsupported. */
static const struct {
    unsigned long baud;
    elexs_speed speed;
} speeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

/* Exact matches only: 9600 gives B9600, while 9601 gives ELEXS_NO_SPEED and not the nearest rate.
   That value is B0, which has no row, so it cannot be mistaken for a supported speed. */
elexs_speed elexs_speed_for_baud(unsigned long baud)
{
    for (size_t i = 0; i < sizeof speeds / sizeof speeds[0]; ++i)
        if (speeds[i].baud == baud)
            return speeds[i].speed;
    return ELEXS_NO_SPEED;
}

/* 0 stands for a constant without a row, B0 included; no row has a baud of 0. */
unsigned long elexs_baud_for_speed(elexs_speed speed)
{
    for (size_t i = 0; i < sizeof speeds / sizeof speeds[0]; ++i)
        if (speeds[i].speed == speed)
            return speeds[i].baud;
    return 0;
}

