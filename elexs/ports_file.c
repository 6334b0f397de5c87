/*
 * Turns the text of a ports file into one judged record per line and hands the records to a
 * visitor in file order. The line parser looks at a single line by itself; the file parser adds
 * its number and offset and finds duplicates, which needs the lines before. Nothing is allocated:
 * paths point into the caller's text, which must outlive their use.
 */
#include "ports_file.h"

#include "files.h"
#include "setting_line.h"
#include "setting_words.h"

#include <string.h>

_Static_assert(ELEXS_PORTS_PATH_LIMIT == 4095, "the message of a path too long gives the limit");

/* "COM" (in any case where port names are): the line means a port's name, even when the rest
 * is no valid number. */
static int starts_with_com(const char *name)
{
    /* Three bytes are read without a check, so the caller makes sure the name has at least three. */
    if (!elexs_port_name_any_case)
        return memcmp(name, "COM", 3) == 0;
    return (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o')
           && (name[2] == 'M' || name[2] == 'm');
}

void elexs_ports_parse_line(const char *line, size_t length, struct elexs_ports_line *out)
{
    /* These values stand for every early return. The number, start and first_number are left to
       elexs_ports_parse. */
    out->kind = ELEXS_PORTS_EMPTY;
    out->port = 0;
    out->path = NULL;
    out->path_length = 0;
    out->echo = 0;
    out->length = length;

    const size_t end = elexs_setting_comment_start(line, length);
    out->comment = end;
    /* Only the part before the comment is checked, so a control byte inside a comment does not
       spoil the line. */
    if (elexs_setting_has_control_byte(line, end)) {
        out->kind = ELEXS_PORTS_CONTROL_BYTE;
        return;
    }

    size_t at = 0, name = 0, name_length = 0;
    if (!elexs_setting_next_field(line, end, &at, &name, &name_length))
        return;
    /* This separates two errors: LPT1 is no mapping at all, while COM300 gets past here and is
       then refused for its number. */
    if (name_length < 3 || !starts_with_com(line + name)) {
        out->kind = ELEXS_PORTS_NOT_A_MAPPING;
        return;
    }
    out->port = elexs_port_name_any_case ? elexs_port_name_number_any_case(line + name, name_length)
                                         : elexs_port_name_number(line + name, name_length);
    if (out->port == 0) {
        out->kind = ELEXS_PORTS_BAD_NUMBER;
        return;
    }

    size_t path = 0, path_length = 0, word = 0, word_length = 0, extra = 0, extra_length = 0;
    const int has_path = elexs_setting_next_value(line, end, &at, &path, &path_length);
    /* Below zero means a quote that is never closed, zero means that nothing follows the name. */
    if (has_path < 0) {
        out->kind = ELEXS_PORTS_OPEN_QUOTE;
        return;
    }
    if (has_path == 0) {
        out->kind = ELEXS_PORTS_NO_PATH;
        return;
    }
    static const char echo[] = ELEXS_PORTS_ECHO_WORD;
    const int has_word = elexs_setting_next_field(line, end, &at, &word, &word_length);
    const int echo_word =
        has_word && word_length == sizeof echo - 1 && memcmp(line + word, echo, word_length) == 0;
    /* After the device only the echo word may follow, and nothing after that. The second test
       reads on from where the word ended. */
    if ((has_word && !echo_word) || elexs_setting_next_field(line, end, &at, &extra, &extra_length))
        out->kind = ELEXS_PORTS_EXTRA_FIELD;
    else if (!elexs_is_device_name(line + path, path_length))
        out->kind = ELEXS_PORTS_RELATIVE_PATH;
    else if (path_length > ELEXS_PORTS_PATH_LIMIT)
        out->kind = ELEXS_PORTS_PATH_TOO_LONG;
    else {
        out->kind = ELEXS_PORTS_MAPPING;
        /* Path and echo are filled in for a good mapping only, so a refused line keeps a NULL
           path. */
        out->path = line + path;
        out->path_length = path_length;
        out->echo = echo_word;
    }
}

void elexs_ports_parse(const char *text, size_t size, elexs_ports_visitor visit, void *context)
{
    /* Indexed by port number, hence one more element than the highest port; 0 means not mapped
       yet. */
    unsigned mapped_on[ELEXS_MAX_PORT_NUMBER + 1] = {0};
    unsigned number = 0;
    size_t start = 0;
    while (start < size) {
        const size_t length = elexs_setting_line_length(text, size, start);
        struct elexs_ports_line line;
        elexs_ports_parse_line(text + start, length, &line);
        line.number = ++number;
        line.start = start;
        line.first_number = 0;
        if (line.kind == ELEXS_PORTS_MAPPING) {
            if (mapped_on[line.port] != 0) {
                line.kind = ELEXS_PORTS_DUPLICATE;
                line.first_number = mapped_on[line.port];
                line.path = NULL;
                line.path_length = 0;
                line.echo = 0;
            } else {
                mapped_on[line.port] = line.number;
            }
        }
        visit(&line, context);
        /* The one added steps over the line's end, so a final newline does not produce another
           empty line. */
        start += length + 1;
    }
}

const char *elexs_ports_line_error_text(enum elexs_ports_line_kind kind)
{
    switch (kind) {
    case ELEXS_PORTS_EMPTY:
    case ELEXS_PORTS_MAPPING:
        return NULL;
    case ELEXS_PORTS_NOT_A_MAPPING:
        return elexs_ports_not_a_mapping_text;
    case ELEXS_PORTS_BAD_NUMBER:
        return elexs_ports_bad_number_text;
    case ELEXS_PORTS_NO_PATH:
        return elexs_ports_no_device_text;
    case ELEXS_PORTS_RELATIVE_PATH:
        return elexs_device_name_rule;
    case ELEXS_PORTS_EXTRA_FIELD:
        return elexs_ports_extra_field_text;
    case ELEXS_PORTS_OPEN_QUOTE:
        return "the quote before the device has no closing quote on its line";
    case ELEXS_PORTS_PATH_TOO_LONG:
        return "the device path is longer than 4095 bytes";
    case ELEXS_PORTS_CONTROL_BYTE:
        return "holds a control character";
    case ELEXS_PORTS_DUPLICATE:
        return "maps a port that an earlier line maps already";
    }
    /* Reached only by a value that is none of the kinds above. */
    return "unreadable line";
}
