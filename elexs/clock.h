/* Time for the library: everything runs on a monotonic clock (CLOCK_MONOTONIC on POSIX,
 * QueryPerformanceCounter on Windows), so a change of the wall clock (a time service, the
 * operator setting the date) can neither stretch nor cut a pause or a read. Each system's side
 * is in posix/clock.c and windows/clock.c; only elexs_pause_length_ns is the library's rule. */
#ifndef ELEXS_CLOCK_H
#define ELEXS_CLOCK_H

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ELEXS_LONGEST_PAUSE_MS = 3600000 }; /* one hour */

/* Monotonic time in nanoseconds. */
int64_t elexs_now_ns(void);

/* How long DELAY(ms) pauses, in nanoseconds: 0 for zero, negative, NaN and infinite values and
 * for anything above an hour, which can only be a garbled argument; a caller waiting that long
 * would look frozen. Pure. */
int64_t elexs_pause_length_ns(double ms);

/* Sleeps until now + ns; a signal in between does not shorten the pause. To the millisecond or
 * better on both systems (elexs.h, TIMING). */
void elexs_pause_ns(int64_t ns);

/* The wall clock now, in nanoseconds since 1970-01-01 UTC. */
int64_t elexs_wall_now_ns(void);

/* The local time of a wall clock instant (seconds since 1970), with its distance from UTC in
 * seconds, east positive: 0, or -1. */
int elexs_local_time(time_t seconds, struct tm *local, long *offset_seconds);

/* Reads the time zone's rules again (tzset), so that a zone changed meanwhile counts. */
void elexs_look_at_time_zone_again(void);

/* The same instant in UTC: 0, or -1. */
int elexs_utc_time(time_t seconds, struct tm *utc);

#ifdef __cplusplus
}
#endif

#endif
