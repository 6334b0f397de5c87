/* Reading a setting file (the ports files, the record's setting): the one way every reader
 * takes, the library, velorin-ports and velorin-log alike, so that how such a file is read (its
 * size, its encoding, its line ends) is decided here once for all of them and both systems. */
#ifndef ELEXS_SETTING_FILE_H
#define ELEXS_SETTING_FILE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    /* A setting file holds a few lines; anything this large is something else by mistake. */
    ELEXS_SETTING_FILE_SIZE_LIMIT = 1 << 20
};

/* A setting file's bytes into a new buffer (*text, *size; the caller frees it): regular files
 * only (EINVAL), at most 1 MiB (EFBIG). Gives 0, ENOENT when it is missing (*text NULL), or
 * another errno value. */
int elexs_read_setting_text(const char *file, char **text, size_t *size);

/* A setting file's text, as elexs_read_setting_text reads it and setting_text.h decodes it:
 * UTF-8 without a byte order mark (*text zero-terminated beyond *size), and how the file was
 * written in *encoding when given. Gives 0, one of elexs_read_setting_text's failures, or one of
 * setting_text.h's when the file is in an encoding no setting file is read in. */
int elexs_read_setting_file(const char *file, char **text, size_t *size, int *encoding);

/* The bytes read of a setting file (a new buffer, which it frees) decoded as
 * elexs_read_setting_file decodes them, for a reader that reads the bytes its own way (the
 * machine's files, machine_file.h). */
int elexs_setting_file_text(char *bytes, size_t length, char **text, size_t *size, int *encoding);

/* Why a setting file could not be read, in words, for a failure elexs_read_setting_text or
 * elexs_read_setting_file gave. */
const char *elexs_setting_read_failure_text(int failure);

#ifdef __cplusplus
}
#endif

#endif
