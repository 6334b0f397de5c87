/* A line's speed on Windows: the DCB's BaudRate, which is the baud rate itself. */
#ifndef ELEXS_LINE_SPEED_H
#define ELEXS_LINE_SPEED_H

typedef unsigned long elexs_speed;
#define ELEXS_NO_SPEED 0ul

#endif
