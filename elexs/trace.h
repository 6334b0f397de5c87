/* ELEXS_TRACE=<file>: one line appended per call and per event of the line, in the format that
 * elexs.h gives, seconds being CLOCK_MONOTONIC at the start of the call. Arguments from outside
 * are escaped (text.h), so each line stays one line of space-separated fields. */
#ifndef ELEXS_TRACE_H
#define ELEXS_TRACE_H

#include <stdint.h>

/* Looks at ELEXS_TRACE again: opens the file when the variable names a new one, stops tracing
 * when it is unset. Called by each OPENCOM; before the first, the first traced call does it. */
void elexs_trace_refresh(void);

/* argument and result may be NULL. */
void elexs_trace(int64_t at_ns, const char *routine, const char *argument, const int *result);

#endif
