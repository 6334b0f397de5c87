/* Messages for the operator on standard error: one line each, "ELEXS: " first, written with a
 * single write so that lines from the library never interleave with the program's own, and
 * dropped rather than waited for when standard error has no room (stderr_line.h). */
#ifndef ELEXS_REPORT_H
#define ELEXS_REPORT_H

void elexs_report(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
