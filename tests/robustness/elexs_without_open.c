/* A build of the serial-link library that lacks OPENCOM and has the other five routines, each
 * doing what the real ones do with no port open. */
#include "elexs.h"

void CLOSECOM(void)
{
}

void SENDBYTE(int16_t value)
{
    (void)value;
}

int16_t READBYTE(void)
{
    return -1;
}

void DELAY(double ms)
{
    (void)ms;
}

void TIMEINIT(void)
{
}
