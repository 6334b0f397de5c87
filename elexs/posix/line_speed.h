/* A line's speed on POSIX: termios' speed constant (B38400 for 38400 baud). */
#ifndef ELEXS_LINE_SPEED_H
#define ELEXS_LINE_SPEED_H

#include <termios.h>

typedef speed_t elexs_speed;
#define ELEXS_NO_SPEED B0

#endif
