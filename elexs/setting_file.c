/*
 * Reads a setting file in two steps, raw bytes first and then their decoding to UTF-8, and puts
 * the failures of both into words.
 */
#include "setting_file.h"

#include "files.h"
#include "setting_text.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

int elexs_read_setting_text(const char *file, char **text, size_t *size)
{
    return elexs_read_regular_file(file, ELEXS_SETTING_FILE_SIZE_LIMIT, text, size);
}

int elexs_read_setting_file(const char *file, char **text, size_t *size, int *encoding)
{
    char *bytes = NULL;
    size_t length = 0;
    const int failure = elexs_read_setting_text(file, &bytes, &length);
    *text = NULL;
    *size = 0;
    if (failure != 0)
        return failure;
    return elexs_setting_file_text(bytes, length, text, size, encoding);
}

/* Takes over bytes and frees it whether or not the decoding works, so the caller must not use it
   again. */
int elexs_setting_file_text(char *bytes, size_t length, char **text, size_t *size, int *encoding)
{
    enum elexs_setting_encoding found = ELEXS_SETTING_UTF8;
    const int decoded = elexs_decode_setting_text(bytes, length, text, size, &found);
    free(bytes);
    if (encoding != NULL)
        *encoding = (int)found;
    return decoded;
}

const char *elexs_setting_read_failure_text(int failure)
{
    /* Decoding failures share the int with errno values, so they are sorted out before strerror
       could see them. */
    if (elexs_is_setting_encoding_failure(failure))
        return elexs_setting_encoding_failure_text(failure);
    switch (failure) {
    case EINVAL: return "it is not a regular file";
    case EFBIG: return "it is larger than 1 MiB";
    default: return strerror(failure);
    }
}
