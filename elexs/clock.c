#include "clock.h"

#include <errno.h>
#include <time.h>

int64_t elexs_now_ns(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

int64_t elexs_pause_length_ns(double ms)
{
    if (!(ms > 0.0) || ms > (double)ELEXS_LONGEST_PAUSE_MS)
        return 0; /* NaN fails the first test, infinity the second */
    return (int64_t)(ms * 1e6 + 0.5); /* at most 3.6e12: fits */
}

void elexs_pause_ns(int64_t ns)
{
    if (ns <= 0)
        return;
    const int64_t until = elexs_now_ns() + ns;
    const struct timespec deadline = {(time_t)(until / 1000000000), (long)(until % 1000000000)};
    /* An absolute deadline: after a signal the sleep resumes towards the same instant. */
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL) == EINTR) {
    }
}
