/* The line log: one line per call and per event of the line, in the format that elexs.h gives,
 * seconds being CLOCK_MONOTONIC. It goes to the file ELEXS_TRACE names, or else, when the
 * setting has it on, into the record (record.h). Arguments from outside are escaped (text.h),
 * so each line stays one line of space-separated fields.
 *
 * Lines are in time order. A call's line carries the call's start and is written when the call
 * ends; the events of the line that happen during the call (elexs_trace) are held until then
 * and follow its line, each with its own time. A reader thus attaches an event to the call line
 * before it. Every file opened begins with a CLOCK line, and one comes again before the first
 * line written a minute or more after the one before it. */
#ifndef ELEXS_TRACE_H
#define ELEXS_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Looks at ELEXS_TRACE and the record's setting again: opens the file when the variable names a
 * new one, follows the setting when it is unset. Called by each OPENCOM; before the first, the
 * first traced call does it. */
void elexs_trace_refresh(void);

/* The line of a call that began at at_ns, written at its end, followed by the events held
 * meanwhile. argument and result may be NULL. */
void elexs_trace_call(int64_t at_ns, const char *routine, const char *argument, const int *result);

/* An event line (STALE, LOST, BACK, STUCK, UNSTUCK, READWAIT), held until the line of the call
 * it happens in is written. argument and result may be NULL. */
void elexs_trace(int64_t at_ns, const char *routine, const char *argument, const int *result);

#ifdef __cplusplus
}
#endif

#endif
