/* The record: the line log kept on request in a bounded folder of files of its own, as the
 * record's setting (settings.h) says. See elexs.h, THE RECORD, for the folder, the files and
 * how the oldest go; lines are lost there, never a call. */
#ifndef ELEXS_RECORD_H
#define ELEXS_RECORD_H

#include "settings.h"

#include <stddef.h>

/* Follows the setting: keeps the record going on (in a new folder if it changed) or stops it.
 * 1 when a record began (switched on, or moved to another folder): a log of its own, which
 * nothing lost before belongs to; else 0. */
int elexs_record_follow(const struct elexs_record_config *config);

/* Stops the record: its file and folder are let go. */
void elexs_record_stop(void);

/* 1 while the setting has the record on and its folder is usable. */
int elexs_record_active(void);

/* Makes room for a line of length bytes (and a clock line before it): 1 when a new file was
 * begun, whose first line must then be a CLOCK line; 0 when the line goes on in the file being
 * written; -1 when there is no file for it (the line is lost). */
int elexs_record_prepare(size_t length);

/* Appends one line with one write() (the rest of a short one once more, which goes in or tells
 * why not); a line that does not go out whole is taken back out.
 * 1 when the line was written, 0 when it was lost. */
int elexs_record_write(const char *line, size_t length);

#endif
