/*
 * Splits the text of a ports file into lines, gives each a kind and hands it to a visitor.
 * elexs_ports_parse_line judges a line by itself, and its first failing test names the kind;
 * elexs_ports_parse adds what takes the rest of the text to know, the line's number and place and
 * whether its port is mapped already. Paths are handed out as pointers into the caller's text,
 * which must outlive their use.
 */
#include "ports_file.h"

#include "files.h"
#include "setting_line.h"

#include <string.h>

/* The number stands written out in elexs_ports_line_error_text, so a changed limit stops the build
   until that text follows. */
_Static_assert(ELEXS_PORTS_PATH_LIMIT == 4095, "the message of a path too long gives the limit");

void elexs_ports_parse_line(const char *line, size_t length, struct elexs_ports_line *out)
{
    out->kind = ELEXS_PORTS_EMPTY;
    out->port = 0;
    out->path = NULL;
    out->path_length = 0;
    out->echo = 0;
    out->length = length;

    /* The comment is cut off first, so a control byte inside it does not spoil the line. */
    const size_t end = elexs_setting_comment_start(line, length);
    out->comment = end;
    if (elexs_setting_has_control_byte(line, end)) {
        out->kind = ELEXS_PORTS_CONTROL_BYTE;
        return;
    }

    size_t at = 0, name = 0, name_length = 0;
    if (!elexs_setting_next_field(line, end, &at, &name, &name_length))
        return;
    if (name_length < 3 || memcmp(line + name, "COM", 3) != 0) {
        out->kind = ELEXS_PORTS_NOT_A_MAPPING;
        return;
    }
    out->port = elexs_port_name_number(line + name, name_length);
    if (out->port == 0) {
        out->kind = ELEXS_PORTS_BAD_NUMBER;
        return;
    }

    size_t path = 0, path_length = 0, word = 0, word_length = 0, extra = 0, extra_length = 0;
    if (!elexs_setting_next_field(line, end, &at, &path, &path_length)) {
        out->kind = ELEXS_PORTS_NO_PATH;
        return;
    }
    static const char echo[] = ELEXS_PORTS_ECHO_WORD;
    /* Each call moves at past the field it found, so the calls must stay in the order of the
       fields. */
    const int has_word = elexs_setting_next_field(line, end, &at, &word, &word_length);
    const int echo_word =
        has_word && word_length == sizeof echo - 1 && memcmp(line + word, echo, word_length) == 0;
    /* Tested before the path itself: "COM4 ttyUSB0 x" counts as having an extra field, not a
       relative path. A third field is looked for only when the second is absent or is the word
       echo. */
    if ((has_word && !echo_word) || elexs_setting_next_field(line, end, &at, &extra, &extra_length))
        out->kind = ELEXS_PORTS_EXTRA_FIELD;
    else if (!elexs_is_device_name(line + path, path_length))
        out->kind = ELEXS_PORTS_RELATIVE_PATH;
    else if (path_length > ELEXS_PORTS_PATH_LIMIT)
        out->kind = ELEXS_PORTS_PATH_TOO_LONG;
    else {
        out->kind = ELEXS_PORTS_MAPPING;
        out->path = line + path;
        out->path_length = path_length;
        out->echo = echo_word;
    }
}

void elexs_ports_parse(const char *text, size_t size, elexs_ports_visitor visit, void *context)
{
    /* Indexed by the port number itself, hence the one extra element; 0 can mean "not mapped yet"
       because line numbers start at 1. */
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
        /* The 1 steps over the newline. A last line without one leaves start at size + 1, which
           ends the loop as well. */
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
        return "not a port mapping; expected COM<n> and a device path, e.g. COM4 /dev/ttyUSB0";
    case ELEXS_PORTS_BAD_NUMBER:
        return "not a port name; expected COM1 to COM255, in capitals, without a leading zero";
    case ELEXS_PORTS_NO_PATH:
        return "no device path after the port name";
    case ELEXS_PORTS_RELATIVE_PATH:
        return elexs_device_name_rule;
    case ELEXS_PORTS_EXTRA_FIELD:
        return "more after the device path than the word " ELEXS_PORTS_ECHO_WORD " (for an "
               "adapter that echoes what is sent); a path has no blanks, and a comment starts "
               "with #";
    case ELEXS_PORTS_PATH_TOO_LONG:
        return "the device path is longer than 4095 bytes";
    case ELEXS_PORTS_CONTROL_BYTE:
        return "holds a control character";
    case ELEXS_PORTS_DUPLICATE:
        return "maps a port that an earlier line maps already";
    }
    return "unreadable line";
}
