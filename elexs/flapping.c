/*
 * Sorts a line's losses into those told and those only counted, with all state in the caller's
 * struct. The first loss opens a burst, which only a summary call or a reset ends.
 */
#include "flapping.h"

#include "deadline.h"

#include <string.h>

void elexs_flapping_reset(struct elexs_flapping *flapping)
{
    memset(flapping, 0, sizeof *flapping);
}

/* A loss told at 0 s and two more by 20 s: a call at 60 s gives 2, one at 120 s gives 0 and ends
   the burst. */
int elexs_flapping_summary(struct elexs_flapping *flapping, int64_t now_ns)
{
    if (!flapping->told_loss || now_ns - flapping->summary_from_ns < elexs_ms_in_ns(ELEXS_FLAPPING_SUMMARY_MS))
        return 0;
    const int losses = flapping->untold_losses;
    if (losses == 0)
        flapping->told_loss = 0; /* a quiet minute: the next loss is told in full again */
    flapping->untold_losses = 0;
    flapping->summary_from_ns = now_ns;
    return losses;
}

int elexs_flapping_lost(struct elexs_flapping *flapping, int64_t now_ns)
{
    if (!flapping->told_loss) {
        flapping->told_loss = 1;
        flapping->tell_return = 1;
        flapping->summary_from_ns = now_ns;
        return 1;
    }
    ++flapping->untold_losses;
    flapping->tell_return = 0;
    return 0;
}

int elexs_flapping_back(struct elexs_flapping *flapping)
{
    const int tell = flapping->tell_return;
    flapping->tell_return = 0;
    return tell;
}
