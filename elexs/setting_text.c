/*
 * Turns a setting file's bytes into UTF-8 text and back into the form they came in. Decoding looks
 * for a byte order mark first, then, where there is none, at how NULs lie in the first bytes, and
 * only then checks or converts the text. Encoding takes the encoding that decoding reported, so a
 * rewrite keeps the file's form. Both directions judge UTF-8 by the same sequence check. No state
 * is kept between calls, and a buffer handed out belongs to the caller.
 */
#include "setting_text.h"

#include "system_words.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

/* The length of the valid UTF-8 sequence at bytes[0..size), or 0 when none starts there: no
 * overlong form, no surrogate, nothing beyond U+10FFFF. */
static size_t utf8_sequence(const unsigned char *bytes, size_t size)
{
    /* The lead byte is read before size is looked at, so size must be at least 1; the loops that
       call this run only while at is below the end. */
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xbf; /* the second byte's range */
    /* C0 and C1 are left out, as they could only spell codes below U+0080 in two bytes. They end
       in the last branch with stray continuation bytes (80 to BF) and F5 to FF. */
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        /* After E0, a second byte below A0 would spell a code below U+0800 in three bytes; after
           ED, one above 9F would spell a surrogate: ED A0 80 would be U+D800. */
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        /* After F0, a second byte below 90 would be an overlong form of a code below U+10000;
           after F4, one above 8F passes the end of Unicode: F4 90 80 80 would be U+110000. */
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    /* The size comes first, so that a sequence cut off by the end of the text is refused before
       its missing bytes are read. */
    if (size < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xbf)
            return 0;
    }
    return length;
}

static int is_utf8(const unsigned char *bytes, size_t size)
{
    for (size_t at = 0; at < size;) {
        const size_t length = utf8_sequence(bytes + at, size - at);
        if (length == 0)
            return 0;
        at += length;
    }
    return 1;
}

static unsigned unit_at(const unsigned char *bytes, int big_endian)
{
    return big_endian ? (unsigned)bytes[0] << 8 | bytes[1] : (unsigned)bytes[1] << 8 | bytes[0];
}

static size_t put_utf8(unsigned long code, char *out)
{
    if (code < 0x80) {
        out[0] = (char)code;
        return 1;
    }
    if (code < 0x800) {
        out[0] = (char)(0xc0 | code >> 6);
        out[1] = (char)(0x80 | (code & 0x3f));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = (char)(0xe0 | code >> 12);
        out[1] = (char)(0x80 | (code >> 6 & 0x3f));
        out[2] = (char)(0x80 | (code & 0x3f));
        return 3;
    }
    out[0] = (char)(0xf0 | code >> 18);
    out[1] = (char)(0x80 | (code >> 12 & 0x3f));
    out[2] = (char)(0x80 | (code >> 6 & 0x3f));
    out[3] = (char)(0x80 | (code & 0x3f));
    return 4;
}

/* UTF-16 after its mark: at most 3 bytes of UTF-8 for each 2 bytes. */
static int decode_utf16(const unsigned char *bytes, size_t size, int big_endian, char **text,
                        size_t *text_size)
{
    if (size % 2 != 0)
        return ELEXS_SETTING_BAD_UTF16;
    /* A surrogate pair turns 4 bytes into 4, within the 6 set aside for it. The extra byte holds
       the closing zero, and keeps the request above zero for a file that is nothing but its mark. */
    char *out = malloc(size / 2 * 3 + 1);
    if (out == NULL)
        return ENOMEM;
    size_t length = 0;
    for (size_t at = 0; at < size; at += 2) {
        unsigned long code = unit_at(bytes + at, big_endian);
        /* A high surrogate in the last unit has no partner to read; it stays in code and is
           refused below. */
        if (code >= 0xd800 && code <= 0xdbff && at + 4 <= size) {
            const unsigned low = unit_at(bytes + at + 2, big_endian);
            if (low >= 0xdc00 && low <= 0xdfff) {
                /* D83D DE00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1F600. The step after it
                   passes the low half, the loop's own step the high one. */
                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                at += 2;
            }
        }
        /* A joined pair is 0x10000 or more by now, so what is still in this range is a half
           without its partner. */
        if (code >= 0xd800 && code <= 0xdfff) {
            free(out);
            return ELEXS_SETTING_BAD_UTF16;
        }
        length += put_utf8(code, out + length);
    }
    out[length] = '\0';
    *text = out;
    *text_size = length;
    return 0;
}

/* With no mark, NUL bytes in the first letters' places tell UTF-16 and UTF-32 apart from a
 * UTF-8 file that holds a stray NUL, which stays a bad line of its own. */
static int unmarked_wide_text(const unsigned char *bytes, size_t size)
{
    /* This must come before the two-byte test: 41 00 00 00 also has one NUL in its first two bytes
       and would be told as UTF-16. */
    if (size >= 4 && ((bytes[0] != 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0)
                      || (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] != 0)))
        return ELEXS_SETTING_UTF32;
    /* Exactly one NUL in the first two bytes, as in 41 00 or 00 41. Two NULs, or none, leave the
       decision to the UTF-8 check, which takes a NUL as a valid character. */
    if (size >= 2 && (bytes[0] == 0) != (bytes[1] == 0))
        return ELEXS_SETTING_UTF16_UNMARKED;
    return 0;
}

/* The length is passed because some marks hold NULs, which strlen would stop at. */
static int has_mark(const unsigned char *bytes, size_t size, const char *mark, size_t length)
{
    return size >= length && memcmp(bytes, mark, length) == 0;
}

int elexs_decode_setting_text(const char *data, size_t size, char **text, size_t *text_size,
                              enum elexs_setting_encoding *encoding)
{
    const unsigned char *bytes = (const unsigned char *)data;
    *text = NULL;
    *text_size = 0;
    *encoding = ELEXS_SETTING_UTF8;
    /* The UTF-32 marks go first, since FF FE 00 00 begins with the UTF-16LE mark FF FE. Marked
       UTF-16LE text whose first character is a NUL is therefore refused as UTF-32 too. */
    if (has_mark(bytes, size, "\xff\xfe\0\0", 4) || has_mark(bytes, size, "\0\0\xfe\xff", 4))
        return ELEXS_SETTING_UTF32;
    if (has_mark(bytes, size, "\xff\xfe", 2) || has_mark(bytes, size, "\xfe\xff", 2)) {
        const int big_endian = bytes[0] == 0xfe;
        *encoding = big_endian ? ELEXS_SETTING_UTF16BE_BOM : ELEXS_SETTING_UTF16LE_BOM;
        return decode_utf16(bytes + 2, size - 2, big_endian, text, text_size);
    }
    size_t skip = 0;
    if (has_mark(bytes, size, "\xef\xbb\xbf", 3)) {
        *encoding = ELEXS_SETTING_UTF8_BOM;
        skip = 3;
    } else {
        const int wide = unmarked_wide_text(bytes, size);
        if (wide != 0)
            return wide;
    }
    if (!is_utf8(bytes + skip, size - skip))
        return ELEXS_SETTING_NOT_UTF8;
    /* With the byte for the closing zero, an empty file gives an empty string and not NULL. */
    char *out = malloc(size - skip + 1);
    if (out == NULL)
        return ENOMEM;
    memcpy(out, bytes + skip, size - skip);
    out[size - skip] = '\0';
    *text = out;
    *text_size = size - skip;
    return 0;
}

/* The reverse of the pair joining in decode_utf16: 0x1F600 less 0x10000 is 0xF600, whose upper
   bits give D83D and lower ten bits DE00. Gives the bytes written, 2 or 4. */
static size_t put_utf16(unsigned long code, int big_endian, char *out)
{
    unsigned units[2];
    size_t count = 1;
    if (code >= 0x10000) {
        units[0] = (unsigned)(0xd800 + ((code - 0x10000) >> 10));
        units[1] = (unsigned)(0xdc00 + ((code - 0x10000) & 0x3ff));
        count = 2;
    } else {
        units[0] = (unsigned)code;
    }
    for (size_t i = 0; i < count; ++i) {
        out[2 * i + (big_endian ? 0 : 1)] = (char)(units[i] >> 8);
        out[2 * i + (big_endian ? 1 : 0)] = (char)(units[i] & 0xff);
    }
    return 2 * count;
}

/* Takes only a sequence that utf8_sequence accepted, with the length it gave, which picks the mask
   for the lead byte. E2 82 AC: 2, then 0x82, then 0x20AC. */
static unsigned long code_of(const unsigned char *bytes, size_t length)
{
    static const unsigned char lead_mask[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    unsigned long code = bytes[0] & lead_mask[length];
    for (size_t i = 1; i < length; ++i)
        code = code << 6 | (bytes[i] & 0x3f);
    return code;
}

int elexs_encode_setting_text(const char *text, size_t text_size,
                              enum elexs_setting_encoding encoding, char **bytes, size_t *size)
{
    *bytes = NULL;
    *size = 0;
    if (encoding == ELEXS_SETTING_UTF8 || encoding == ELEXS_SETTING_UTF8_BOM) {
        const size_t mark = encoding == ELEXS_SETTING_UTF8_BOM ? 3 : 0;
        /* Unlike the decoder's buffer, this one gets no closing zero: *size alone tells where it
           ends. */
        char *out = malloc(text_size + mark + 1);
        if (out == NULL)
            return ENOMEM;
        memcpy(out, "\xef\xbb\xbf", mark);
        memcpy(out + mark, text, text_size);
        *bytes = out;
        *size = text_size + mark;
        return 0;
    }
    const int big_endian = encoding == ELEXS_SETTING_UTF16BE_BOM;
    /* Each byte of UTF-8 gives at most 2 bytes of UTF-16. */
    char *out = malloc(2 + 2 * text_size + 1);
    if (out == NULL)
        return ENOMEM;
    /* U+FEFF written in the chosen byte order is the mark itself: FF FE for little endian, FE FF
       for big endian. */
    size_t length = put_utf16(0xfeff, big_endian, out);
    const unsigned char *in = (const unsigned char *)text;
    for (size_t at = 0; at < text_size;) {
        const size_t sequence = utf8_sequence(in + at, text_size - at);
        const unsigned long code = sequence == 0 ? 0xfffd : code_of(in + at, sequence);
        length += put_utf16(code, big_endian, out + length);
        /* Only one byte is passed after a bad one, so good text behind it is kept: E2 82 41 gives
           U+FFFD twice, then the letter A. */
        at += sequence == 0 ? 1 : sequence;
    }
    *bytes = out;
    *size = length;
    return 0;
}

int elexs_is_setting_encoding_failure(int failure)
{
    return failure == ELEXS_SETTING_NOT_UTF8 || failure == ELEXS_SETTING_UTF16_UNMARKED
           || failure == ELEXS_SETTING_BAD_UTF16 || failure == ELEXS_SETTING_UTF32;
}

const char *elexs_setting_encoding_failure_text(int failure)
{
    switch (failure) {
    case ELEXS_SETTING_UTF16_UNMARKED:
        return "it is UTF-16 text without a byte order mark: save it as UTF-8 "
               ELEXS_SAVE_AS_UTF8_ADVICE;
    case ELEXS_SETTING_BAD_UTF16:
        return "it is marked as UTF-16 text but is not whole UTF-16 text: save it as UTF-8 "
               ELEXS_SAVE_AS_UTF8_ADVICE;
    case ELEXS_SETTING_UTF32:
        return "it is UTF-32 text: save it as UTF-8 " ELEXS_SAVE_AS_UTF8_ADVICE;
    /* Takes ELEXS_SETTING_NOT_UTF8 and also a code that is not this module's, so the result is
       never NULL; elexs_is_setting_encoding_failure tells the two apart. */
    default:
        return "it is not UTF-8 text: save it as UTF-8 " ELEXS_SAVE_AS_UTF8_ADVICE;
    }
}
