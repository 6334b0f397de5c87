/* A setting file's bytes as the parsers read them: UTF-8 text. Windows' editors save it in other
 * encodings than a Linux editor does: Notepad's UTF-8 begins with a byte order mark, Windows
 * PowerShell 5's > and Out-File write UTF-16LE with one, and other tools UTF-16BE. Those are
 * turned into plain UTF-8 here, once, for every reader of a ports or a record file (the library,
 * velorin-log record, velorin-ports); anything else, which would be misread line by line, is
 * refused as a whole. Line ends are left as they are: the lines' parser takes CR LF as it takes
 * LF, and a rewrite keeps each line's own. Pure functions, no system header. */
#ifndef ELEXS_SETTING_TEXT_H
#define ELEXS_SETTING_TEXT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How a setting file was written, for a rewrite to write it the same way. */
enum elexs_setting_encoding {
    ELEXS_SETTING_UTF8 = 0,
    ELEXS_SETTING_UTF8_BOM,
    ELEXS_SETTING_UTF16LE_BOM,
    ELEXS_SETTING_UTF16BE_BOM
};

/* Why a file's bytes are no setting text. Negative, below every errno value and the library's
 * other codes, so that they travel the same way as a failure to read the file. */
enum {
    ELEXS_SETTING_NOT_UTF8 = -40,       /* neither valid UTF-8 nor one of the marked encodings */
    ELEXS_SETTING_UTF16_UNMARKED = -41, /* UTF-16 with no byte order mark: which order is a guess */
    ELEXS_SETTING_BAD_UTF16 = -42,      /* marked UTF-16 with an odd byte or a lone surrogate */
    ELEXS_SETTING_UTF32 = -43           /* UTF-32, marked or not */
};

/* The UTF-8 text of the size bytes of a file, without its byte order mark, into a new buffer
 * (*text, *text_size; the caller frees it; zero-terminated beyond its size) and how it was
 * written into *encoding. Gives 0, ENOMEM, or one of the codes above (*text NULL then). */
int elexs_decode_setting_text(const char *bytes, size_t size, char **text, size_t *text_size,
                              enum elexs_setting_encoding *encoding);

/* UTF-8 text (as decoded, or edited from it) in encoding again, into a new buffer (*bytes,
 * *size). Gives 0, or ENOMEM. Text that is not valid UTF-8 is written byte for byte in the UTF-8
 * encodings and as U+FFFD per bad byte in UTF-16. */
int elexs_encode_setting_text(const char *text, size_t text_size,
                              enum elexs_setting_encoding encoding, char **bytes, size_t *size);

/* 1 for a failure this module gives, else 0. */
int elexs_is_setting_encoding_failure(int failure);

/* What the file is and how to save it instead, for one of the codes above: "it is not UTF-8
 * text: save it as UTF-8 (...)", the how being the system's (elexs_save_as_utf8_text). */
const char *elexs_setting_encoding_failure_text(int failure);

#ifdef __cplusplus
}
#endif

#endif
