/* Time for the library: everything runs on CLOCK_MONOTONIC, so a change of the wall clock
 * (NTP, the operator setting the date) can neither stretch nor cut a pause or a read. */
#ifndef ELEXS_CLOCK_H
#define ELEXS_CLOCK_H

#include <stdint.h>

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

/* Sleeps until now + ns; a signal in between does not shorten the pause. */
void elexs_pause_ns(int64_t ns);

#ifdef __cplusplus
}
#endif

#endif
