/* The shape of a record file's name, record-<UTC start>-<pid>-<part>.log (e.g.
 * record-20261219T093200Z-4242-007.log): one rule for the library's folder listing and bound
 * and for the line log's reader, which continues an exchange from one file into another only
 * where the second is the next part of the same run. A pure function of its input, no system
 * header; the name is written by elexs_record_file_name (record_setting.h). */
#ifndef ELEXS_RECORD_NAME_H
#define ELEXS_RECORD_NAME_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ELEXS_RECORD_FILE_NAME_LENGTH = 33 /* record-20261219T093200Z-<pid>-001.log, a pid of 1 digit */
};

/* 1 when name is the name of a record file (as elexs_record_file_name writes them), else 0. */
int elexs_is_record_file_name(const char *name);

/* The part number (1 to 999) of a record file's name of length bytes, and in *run_length the
 * length of its run's part of the name, record-<UTC start>-<pid> (the same for every part of
 * one run of a program, another for each other run); 0, and *run_length untouched, when the
 * bytes are no record file's name. */
unsigned elexs_record_file_part(const char *name, size_t length, size_t *run_length);

#ifdef __cplusplus
}
#endif

#endif
