/* The wall clock as the line log writes it in a CLOCK line: the local time with milliseconds
 * and the UTC offset, "2026-12-19T10:32:00.123+01:00". Written here once, for the library's
 * CLOCK lines and for every tool that shows such a time again. Pure. */
#ifndef ELEXS_WALL_CLOCK_H
#define ELEXS_WALL_CLOCK_H

#include <stddef.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ELEXS_WALL_CLOCK_LENGTH = 29 };

/* The local time's fields (as localtime_r or gmtime_r give them), its milliseconds (0..999)
 * and offset_seconds east of UTC, into text with its terminating zero. The length written, or
 * -1 when it does not fit in capacity (text is then empty). A year beyond 0..9999, which no
 * CLOCK line holds, is written in as many digits as it takes. */
int elexs_format_wall_clock(char *text, size_t capacity, const struct tm *local, int millis,
                            long offset_seconds);

#ifdef __cplusplus
}
#endif

#endif
