/* A serial-link library that has only OPENCOM and READBYTE, answering as a working port would. */
#include "elexs.h"

int16_t OPENCOM(const char *mode)
{
    (void)mode;
    return 7;
}

int16_t READBYTE(void)
{
    return 42;
}
