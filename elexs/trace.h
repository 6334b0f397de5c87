/* The line log: a line per call and per event of the line, written to the file ELEXS_TRACE
 * names or else, when the record's setting has it on, into the record (record.h). See elexs.h,
 * THE LINE LOG, for the lines, their order and the CLOCK lines. Here a call's line is written
 * when the call ends, and the events that happen during it (elexs_trace) are held until then. */
#ifndef ELEXS_TRACE_H
#define ELEXS_TRACE_H

#include "line_log_words.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Looks at ELEXS_TRACE and the record's setting again: opens the file when the variable names a
 * new one, follows the setting when it is unset. Called by each OPENCOM; before the first, the
 * first traced call does it. */
void elexs_trace_refresh(void);

/* The line of a call that began at at_ns, written at its end, followed by the events held
 * meanwhile. routine is a word of the line log's table, ELEXS_LOG_WORD(SENDBYTE) say;
 * argument and result may be NULL. */
void elexs_trace_call(int64_t at_ns, const char *routine, const char *argument, const int *result);

/* An event line (STALE, LOST, BACK, STUCK, UNSTUCK, READWAIT), held until the line of the call
 * it happens in is written. argument and result may be NULL. */
void elexs_trace(int64_t at_ns, const char *routine, const char *argument, const int *result);

#ifdef __cplusplus
}
#endif

#endif
