/* A cable with a loose contact can make a line come and go a few times a second, for hours:
 * told one by one, that would bury every other message. This decides what is told: the first
 * loss and its return in full, then at most one summary a minute for as long as the line keeps
 * coming and going; after a minute without a loss, the next one is told in full again. Pure: the
 * caller gives the time. */
#ifndef ELEXS_FLAPPING_H
#define ELEXS_FLAPPING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ELEXS_FLAPPING_SUMMARY_MS = 60000 };

struct elexs_flapping {
    int told_loss;     /* a loss was told in full, and the minute since has not been quiet */
    int tell_return;   /* the last loss was told in full, so its return is too */
    int untold_losses; /* since summary_from_ns */
    int64_t summary_from_ns;
};

/* Everything forgotten: for a port just opened. */
void elexs_flapping_reset(struct elexs_flapping *flapping);

/* The line is lost at now: whether to tell it in full. */
int elexs_flapping_lost(struct elexs_flapping *flapping, int64_t now_ns);

/* The line is back: whether to tell it in full. */
int elexs_flapping_back(struct elexs_flapping *flapping);

/* At any moment: how many losses to sum up in one line now, 0 for nothing to say. */
int elexs_flapping_summary(struct elexs_flapping *flapping, int64_t now_ns);

#ifdef __cplusplus
}
#endif

#endif
