/* Deadlines and waits on elexs_now_ns()'s monotonic clock (clock.h). A deadline is the instant,
 * in nanoseconds on that clock, at which a wait ends; what is left of it never goes below zero.
 * Written once here for the rules and both systems' layers, so that a wait in a timespec and one
 * in whole milliseconds end alike: the milliseconds are rounded up, never ending a wait early.
 * Small enough to be inline: the read and the write of every byte count with them. */
#ifndef ELEXS_DEADLINE_H
#define ELEXS_DEADLINE_H

#include "clock.h"

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ELEXS_NS_PER_MS ((int64_t)1000000)
#define ELEXS_NS_PER_SECOND ((int64_t)1000000000)

static inline int64_t elexs_ms_in_ns(int64_t ms)
{
    return ms * ELEXS_NS_PER_MS;
}

/* The deadline ns nanoseconds from now. */
static inline int64_t elexs_deadline_after_ns(int64_t ns)
{
    return elexs_now_ns() + ns;
}

/* The deadline ms milliseconds from now. */
static inline int64_t elexs_deadline_after_ms(int64_t ms)
{
    return elexs_deadline_after_ns(elexs_ms_in_ns(ms));
}

/* What is left until deadline_ns: 0 once it has come. */
static inline int64_t elexs_time_left_ns(int64_t deadline_ns)
{
    const int64_t left = deadline_ns - elexs_now_ns();
    return left > 0 ? left : 0;
}

static inline int elexs_deadline_passed(int64_t deadline_ns)
{
    return elexs_now_ns() >= deadline_ns;
}

/* The later of two instants (or lengths): a wait that must last until both have come. */
static inline int64_t elexs_later_of(int64_t a, int64_t b)
{
    return a > b ? a : b;
}

/* The earlier of two instants (or lengths): a wait that ends at the first of them. */
static inline int64_t elexs_earlier_of(int64_t a, int64_t b)
{
    return a < b ? a : b;
}

/* ns (0 or more) as a timespec: a length, or an instant on the clock it was read from. */
static inline struct timespec elexs_timespec_of_ns(int64_t ns)
{
    const struct timespec t = {(time_t)(ns / ELEXS_NS_PER_SECOND), (long)(ns % ELEXS_NS_PER_SECOND)};
    return t;
}

static inline int64_t elexs_ns_of_timespec(struct timespec t)
{
    return (int64_t)t.tv_sec * ELEXS_NS_PER_SECOND + t.tv_nsec;
}

/* ns (0 or more) in whole milliseconds, rounded up: a wait in milliseconds never ends before
 * the deadline it stands for. */
static inline int64_t elexs_ms_rounded_up(int64_t ns)
{
    return (ns + ELEXS_NS_PER_MS - 1) / ELEXS_NS_PER_MS;
}

#ifdef __cplusplus
}
#endif

#endif
