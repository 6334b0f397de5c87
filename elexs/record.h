/* The record: the line log kept on request in a folder of its own, bounded (record_config.h
 * says where the setting comes from; elexs.h gives the whole behaviour). One set of files per
 * run of the program, parts of about a tenth of the limit each; when a new part begins, the
 * oldest record files of the folder (of any run, never the one being written) go while the
 * folder's record files together would pass the limit. The folder is made 0700 if it is
 * missing, must belong to the user, and is opened without following a link; every file is
 * created new, 0600, and never through a link. A folder that cannot be used, and lines that
 * cannot be written (a full disk), are told once on standard error: lines are lost, never a
 * call. */
#ifndef ELEXS_RECORD_H
#define ELEXS_RECORD_H

#include "record_config.h"

#include <stddef.h>

/* Follows the setting: keeps the record going on (in a new folder if it changed) or stops it. */
void elexs_record_follow(const struct elexs_record_config *config);

/* Stops the record: its file and folder are let go. */
void elexs_record_stop(void);

/* 1 while the setting has the record on and its folder is usable. */
int elexs_record_active(void);

/* Makes room for a line of length bytes (and a clock line before it): 1 when a new file was
 * begun, whose first line must then be a CLOCK line; 0 when the line goes on in the file being
 * written; -1 when there is no file for it (the line is lost). */
int elexs_record_prepare(size_t length);

/* Appends one line with one write(); a line that does not go out whole is taken back out. */
void elexs_record_write(const char *line, size_t length);

#endif
