/*
 * Turns the text of a record setting file into classified lines, and those into one struct of
 * settings. elexs_record_parse cuts the text up and has each line judged alone by
 * elexs_record_parse_line, then adds what only the whole file can tell, such as a repeated key,
 * and hands the line to a visitor. elexs_record_read_setting is such a walk with take_line as its
 * visitor, which stores the good lines and passes every line on to the caller's own visitor.
 * Building a record file's name stands apart from the parsing.
 */
#include "record_setting.h"

#include "clock.h"
#include "files.h"
#include "setting_line.h"

#include <stdio.h>
#include <string.h>

/* elexs_record_line_error_text spells the number out in its message, so a change of
   ELEXS_PATH_CAPACITY stops the build here until that text is changed too. */
_Static_assert(ELEXS_RECORD_FOLDER_LIMIT == 4095, "the message of a folder too long gives the limit");

static int is_word(const char *text, size_t length, const char *word)
{
    return length == strlen(word) && memcmp(text, word, length) == 0;
}

/* The suffix becomes a shift and the rest must be digits alone: 500M is 500 with shift 20, so
   524288000 bytes. A bare K leaves no digits and is refused. *bytes is written only on success. */
int elexs_record_parse_limit(const char *text, size_t length, uint64_t *bytes)
{
    if (length == 0)
        return 0;
    unsigned shift = 0;
    switch (text[length - 1]) {
    case 'K': shift = 10; --length; break;
    case 'M': shift = 20; --length; break;
    case 'G': shift = 30; --length; break;
    default: break;
    }
    if (length == 0 || length > 13)
        return 0; /* 13 digits is far above the largest limit, and cannot overflow */
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (uint64_t)(text[i] - '0');
    }
    /* Compared before shifting, so that the shift cannot overflow: for G the bound is 1024, so
       1024G passes and 1025G does not. */
    if (value > (ELEXS_RECORD_LARGEST_LIMIT >> shift))
        return 0;
    value <<= shift;
    if (value < ELEXS_RECORD_SMALLEST_LIMIT)
        return 0;
    *bytes = value;
    return 1;
}

/* The checks run in a fixed order and the first that fails names the kind, so a line with several
   mistakes reports one. A line without a field keeps the EMPTY set at the top, and fields not
   reached stay 0. */
void elexs_record_parse_line(const char *line, size_t length, struct elexs_record_line *out)
{
    memset(out, 0, sizeof *out);
    out->kind = ELEXS_RECORD_EMPTY;
    out->length = length;

    const size_t end = elexs_setting_comment_start(line, length);
    out->comment = end;
    if (elexs_setting_has_control_byte(line, end)) {
        out->kind = ELEXS_RECORD_CONTROL_BYTE;
        return;
    }

    size_t at = 0, key = 0, key_length = 0;
    if (!elexs_setting_next_field(line, end, &at, &key, &key_length))
        return;
    out->key = key;
    out->key_length = key_length;
    const char *name = line + key;
    const int known = is_word(name, key_length, "record") || is_word(name, key_length, "folder")
                      || is_word(name, key_length, "limit");
    if (!known) {
        out->kind = ELEXS_RECORD_UNKNOWN_KEY;
        return;
    }

    /* A folder is the rest of the line, so that one under a profile such as
     * C:\Users\Anna Maria needs no quotes; record and limit take one word. */
    const int is_folder = is_word(name, key_length, "folder");
    size_t value = 0, value_length = 0, extra = 0, extra_length = 0;
    /* Only the folder's reader knows quotes and can give -1, so OPEN_QUOTE comes from folder lines
       alone. */
    const int has_value = is_folder ? elexs_setting_rest_value(line, end, &at, &value, &value_length)
                                    : elexs_setting_next_field(line, end, &at, &value, &value_length);
    if (has_value < 0) {
        out->kind = ELEXS_RECORD_OPEN_QUOTE;
        return;
    }
    if (has_value == 0) {
        out->kind = ELEXS_RECORD_NO_VALUE;
        return;
    }
    /* An unquoted folder has already moved at to end, so for a folder this finds only text after a
       closing quote. */
    if (elexs_setting_next_field(line, end, &at, &extra, &extra_length)) {
        out->kind = ELEXS_RECORD_EXTRA_FIELD;
        return;
    }
    const char *text = line + value;
    if (is_word(name, key_length, "record")) {
        if (is_word(text, value_length, "on") || is_word(text, value_length, "off")) {
            out->kind = ELEXS_RECORD_SWITCH;
            /* The value is on or off by now, so its length tells them apart. */
            out->on = value_length == 2;
        } else {
            out->kind = ELEXS_RECORD_BAD_SWITCH;
        }
    } else if (is_word(name, key_length, "folder")) {
        if (!elexs_is_absolute_folder(text, value_length)) {
            out->kind = ELEXS_RECORD_RELATIVE_FOLDER;
        } else if (value_length > ELEXS_RECORD_FOLDER_LIMIT) {
            out->kind = ELEXS_RECORD_FOLDER_TOO_LONG;
        } else {
            out->kind = ELEXS_RECORD_FOLDER;
            out->folder = text;
            out->folder_length = value_length;
        }
    } else {
        out->kind = elexs_record_parse_limit(text, value_length, &out->limit) ? ELEXS_RECORD_LIMIT
                                                                               : ELEXS_RECORD_BAD_LIMIT;
    }
}

void elexs_record_parse(const char *text, size_t size, int system, elexs_record_visitor visit,
                        void *context)
{
    unsigned given_on[3] = {0, 0, 0}; /* record, folder, limit */
    unsigned number = 0;
    size_t start = 0;
    while (start < size) {
        const size_t length = elexs_setting_line_length(text, size, start);
        struct elexs_record_line line;
        elexs_record_parse_line(text + start, length, &line);
        line.number = ++number;
        line.start = start;
        int slot = -1;
        switch (line.kind) {
        case ELEXS_RECORD_SWITCH: slot = 0; break;
        case ELEXS_RECORD_FOLDER: slot = 1; break;
        case ELEXS_RECORD_LIMIT: slot = 2; break;
        default: break;
        }
        /* Tested before the duplicate check and without filling the slot, so a second folder line
           in a system file gets this kind too, not DUPLICATE. */
        if (slot == 1 && system) {
            line.kind = ELEXS_RECORD_FOLDER_IN_SYSTEM;
        } else if (slot >= 0 && given_on[slot] != 0) {
            line.kind = ELEXS_RECORD_DUPLICATE;
            line.first_number = given_on[slot];
        } else if (slot >= 0) {
            given_on[slot] = line.number;
        }
        /* line lives on this stack frame: a visitor that wants to keep it must copy it, and its
           folder points into text. */
        visit(&line, context);
        /* The 1 steps over the '\n'. A last line without one takes start past size, which ends the
           loop just the same; a final '\n' adds no empty line. */
        start += length + 1;
    }
}

const char *elexs_record_line_error_text(enum elexs_record_line_kind kind)
{
    /* Without a default, a compiler that warns about unhandled enum values points out a new kind
       here; the return after the switch serves values outside the enum. */
    switch (kind) {
    case ELEXS_RECORD_EMPTY:
    case ELEXS_RECORD_SWITCH:
    case ELEXS_RECORD_FOLDER:
    case ELEXS_RECORD_LIMIT:
        return NULL;
    case ELEXS_RECORD_UNKNOWN_KEY:
        return "not a setting of the record; expected record, folder or limit";
    case ELEXS_RECORD_NO_VALUE:
        return "no value after the key";
    case ELEXS_RECORD_EXTRA_FIELD:
        return "more than one value after the key; a comment starts with #";
    case ELEXS_RECORD_BAD_SWITCH:
        return "expected record on or record off";
    case ELEXS_RECORD_RELATIVE_FOLDER:
        return elexs_absolute_folder_rule;
    case ELEXS_RECORD_FOLDER_TOO_LONG:
        return "the folder is longer than 4095 bytes";
    case ELEXS_RECORD_BAD_LIMIT:
        return "the limit must be a number of bytes from 64K to 1024G, e.g. 500M or 2G";
    case ELEXS_RECORD_CONTROL_BYTE:
        return "holds a control character";
    case ELEXS_RECORD_DUPLICATE:
        return "gives a setting that an earlier line gives already";
    case ELEXS_RECORD_OPEN_QUOTE:
        return "the quote before the folder has no closing quote on its line";
    case ELEXS_RECORD_FOLDER_IN_SYSTEM:
        return "the system's setting cannot name the folder: each user's record is kept in their "
               "own";
    }
    return "unreadable line";
}

/* Carries the setting to fill and the caller's visitor through the single context pointer of
   elexs_record_parse. */
struct reading {
    struct elexs_record_file_setting *setting;
    elexs_record_visitor visit;
    void *context;
};

/* Duplicates and a system file's folder arrive under their own kinds and fall to default, which is
   how the first line's value stands. */
static void take_line(const struct elexs_record_line *line, void *context)
{
    struct reading *reading = context;
    struct elexs_record_file_setting *setting = reading->setting;
    switch (line->kind) {
    case ELEXS_RECORD_SWITCH:
        setting->has_switch = 1;
        setting->on = line->on;
        setting->switch_line = line->number;
        break;
    case ELEXS_RECORD_FOLDER:
        setting->has_folder = 1;
        /* Fits with its zero byte, since elexs_record_parse_line gives kind FOLDER only up to
           ELEXS_RECORD_FOLDER_LIMIT bytes and the array has one more. */
        memcpy(setting->folder, line->folder, line->folder_length);
        setting->folder[line->folder_length] = '\0';
        break;
    case ELEXS_RECORD_LIMIT:
        setting->has_limit = 1;
        setting->limit = line->limit;
        break;
    default:
        break;
    }
    if (reading->visit != NULL)
        reading->visit(line, reading->context);
}

void elexs_record_read_setting(const char *text, size_t size, int system,
                               struct elexs_record_file_setting *setting,
                               elexs_record_visitor visit, void *context)
{
    memset(setting, 0, sizeof *setting);
    struct reading reading = {setting, visit, context};
    elexs_record_parse(text, size, system, take_line, &reading);
}

/* The part's range keeps %03u at three digits, the width record_name.c looks for. On failure name
   becomes an empty string, if it has room for one. */
int elexs_record_file_name(char *name, size_t capacity, time_t started, long pid, unsigned part)
{
    struct tm utc;
    if (part < 1 || part > 999 || elexs_utc_time(started, &utc) != 0) {
        if (capacity > 0)
            name[0] = '\0';
        return -1;
    }
    const int needed = snprintf(name, capacity, "record-%04d%02d%02dT%02d%02d%02dZ-%ld-%03u.log",
                                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                utc.tm_min, utc.tm_sec, pid, part);
    /* snprintf's count leaves out the zero byte, so a count equal to capacity already means a cut
       name: 36 characters need 37 bytes. */
    if (needed < 0 || (size_t)needed >= capacity) {
        if (capacity > 0)
            name[0] = '\0';
        return -1;
    }
    return 0;
}

