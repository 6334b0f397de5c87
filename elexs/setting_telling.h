/* What the library tells about its setting files (the ports files, the record's setting) on
 * standard error. It reads them at every OPENCOM, so what is wrong with a file is told once, the
 * first time that file holds those bytes (or fails to be read that way); and a file of junk
 * is told in six lines at most: its first bad lines one by one, then how many more. */
#ifndef ELEXS_SETTING_TELLING_H
#define ELEXS_SETTING_TELLING_H

#include <stddef.h>

/* 1 the first time file is seen with what was found in it (its bytes, or the failure to read
 * it), which is then remembered; 0 after that. */
int elexs_setting_first_telling(const char *file, const void *found, size_t size);

/* The bad lines of one reading of a file. */
struct elexs_bad_lines {
    const char *shown; /* the file's name, escaped */
    int telling;       /* 0: this reading tells nothing */
    unsigned count;
};

/* Counts a bad line: 1 when it is to be told, one of the first few of a file being told. */
int elexs_bad_line(struct elexs_bad_lines *lines);

/* After the file's last line: the bad lines that were counted and not told, in one line. */
void elexs_tell_untold_bad_lines(const struct elexs_bad_lines *lines);

#endif
