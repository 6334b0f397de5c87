#include "clock.h"

int64_t elexs_pause_length_ns(double ms)
{
    if (!(ms > 0.0) || ms > (double)ELEXS_LONGEST_PAUSE_MS)
        return 0; /* NaN fails the first test, infinity the second */
    return (int64_t)(ms * 1e6 + 0.5); /* at most 3.6e12: fits */
}
