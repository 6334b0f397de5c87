/*
 * Turns broken-down time fields into a stamp of fixed width by copying a template of zeros and
 * overwriting its digits in place. A year outside 0..9999 or an offset of 100 hours or more does
 * not fit the template and goes through snprintf instead, with no fixed length.
 */
#include "wall_clock.h"

#include <stdio.h>

/* value in width digits at text; the caller keeps it within them. */
static void put(char *text, int width, long long value)
{
    /* Filled from the right, so short values keep leading zeros: 7 in width 2 gives "07". */
    for (int i = width - 1; i >= 0; --i, value /= 10)
        text[i] = (char)('0' + value % 10);
}

int elexs_format_wall_clock(char *text, size_t capacity, const struct tm *local, int millis,
                            long offset_seconds)
{
    /* The sign is split off first, so that quotient and remainder stay positive: -12600 seconds
       are 210 minutes, written -03:30. */
    const long offset_minutes = (offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60;
    const char sign = offset_seconds < 0 ? '-' : '+';
    const long long year = (long long)local->tm_year + 1900;
    if (year < 0 || year > 9999 || offset_minutes / 60 > 99) {
        const int length = snprintf(text, capacity, "%lld-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                                    year, local->tm_mon + 1, local->tm_mday, local->tm_hour,
                                    local->tm_min, local->tm_sec, millis, sign,
                                    offset_minutes / 60, offset_minutes % 60);
        if (length < 0 || (size_t)length >= capacity) {
            if (capacity > 0)
                text[0] = '\0';
            return -1;
        }
        return length;
    }
    if (capacity <= ELEXS_WALL_CLOCK_LENGTH) {
        if (capacity > 0)
            text[0] = '\0';
        return -1;
    }
    /* Digit by digit: a tool's table of a season's exchanges dates every row. */
    static const char shape[] = "0000-00-00T00:00:00.000+00:00";
    /* Up to and including index 29, which copies the shape's terminating zero. */
    for (int i = 0; i <= ELEXS_WALL_CLOCK_LENGTH; ++i)
        text[i] = shape[i];
    put(text, 4, year);
    put(text + 5, 2, local->tm_mon + 1);
    put(text + 8, 2, local->tm_mday);
    put(text + 11, 2, local->tm_hour);
    put(text + 14, 2, local->tm_min);
    put(text + 17, 2, local->tm_sec);
    put(text + 20, 3, millis);
    text[23] = sign;
    put(text + 24, 2, offset_minutes / 60);
    put(text + 27, 2, offset_minutes % 60);
    return ELEXS_WALL_CLOCK_LENGTH;
}
