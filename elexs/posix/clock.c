/*
 * Reads the monotonic clock for waits and the wall clock for dates, both as int64_t nanoseconds,
 * and splits seconds into calendar fields.
 */
#include "clock.h"

#include "deadline.h"

#include <errno.h>
#include <time.h>

int64_t elexs_now_ns(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return elexs_ns_of_timespec(now);
}

void elexs_pause_ns(int64_t ns)
{
    /* A wait of zero or less returns at once, with no deadline computed. */
    if (ns <= 0)
        return;
    const struct timespec deadline = elexs_timespec_of_ns(elexs_deadline_after_ns(ns));
    /* An absolute deadline: after a signal the sleep resumes towards the same instant. */
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL) == EINTR) {
    }
}

int64_t elexs_wall_now_ns(void)
{
    struct timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    return elexs_ns_of_timespec(wall);
}

int elexs_local_time(time_t seconds, struct tm *local, long *offset_seconds)
{
    /* Unlike localtime, localtime_r need not look at TZ again; elexs_look_at_time_zone_again does.
       The offset counts east of UTC: 3600 for UTC+1. */
    if (localtime_r(&seconds, local) == NULL)
        return -1;
    *offset_seconds = local->tm_gmtoff;
    return 0;
}

int elexs_utc_time(time_t seconds, struct tm *utc)
{
    return gmtime_r(&seconds, utc) != NULL ? 0 : -1;
}

void elexs_look_at_time_zone_again(void)
{
    tzset();
}
