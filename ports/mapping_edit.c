/*
 * Rewrites the text of a ports file in one pass, building the new text in a growing buffer. Both
 * public functions go through edit, which hands edit_line to the parser as its callback, with a
 * struct editing as the state shared between lines. Lines of other ports are copied, while those
 * of the chosen port are rewritten or dropped. A mapping that found no line to replace is added
 * after the parse. A failed allocation is remembered in that state and comes out at the end as a
 * NULL text, so the steps between need not check for it.
 */
#include "mapping_edit.h"

#include "ports_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct editing {
    const char *text;
    unsigned port;
    const char *path; /* NULL: unset */
    int echo;
    size_t text_size;
    const char *line_end; /* the file's own, for a line added or given one: "\n" or "\r\n" */
    char *out;
    size_t size, capacity;
    int failed;
    struct edited_text result;
};

/* Once failed is set, later calls do nothing, so callers can append without checking. Growth
   always suffices because size never exceeds capacity: with 250 of 256 bytes used, adding 20 gives
   256 * 2 + 20 + 64 = 596. */
static void append(struct editing *editing, const char *bytes, size_t n)
{
    if (editing->failed)
        return;
    if (editing->size + n > editing->capacity) {
        size_t grown = editing->capacity * 2 + n + 64;
        /* The result goes to a separate pointer because a failed realloc leaves the old buffer
           allocated; edit still has to free it. */
        char *more = realloc(editing->out, grown);
        if (more == NULL) {
            editing->failed = 1;
            return;
        }
        editing->out = more;
        editing->capacity = grown;
    }
    memcpy(editing->out + editing->size, bytes, n);
    editing->size += n;
}

static void append_text(struct editing *editing, const char *text)
{
    append(editing, text, strlen(text));
}

/* Writes no line end, so that edit_line can put the old comment after the mapping. */
static void append_mapping(struct editing *editing)
{
    char name[16];
    const int n = snprintf(name, sizeof name, "COM%u ", editing->port);
    append(editing, name, (size_t)n);
    append(editing, editing->path, strlen(editing->path));
    if (editing->echo)
        append_text(editing, " " ELEXS_PORTS_ECHO_WORD);
}

/* A file saved on Windows ends every line in CR LF; a line added to it does the same. */
static const char *line_end_of(const char *text, size_t size)
{
    size_t ends = 0, with_return = 0;
    /* With no file to read, text can be NULL here, so it must not reach memchr. */
    if (size == 0)
        return "\n";
    for (const char *p = memchr(text, '\n', size); p != NULL;
         p = memchr(p + 1, '\n', size - (size_t)(p + 1 - text))) {
        ++ends;
        /* A newline at the very start has no byte before it to look at. For "a\r\nb\n" the counts
           end as 2 and 1, so the file counts as LF. */
        with_return += p > text && p[-1] == '\r';
    }
    return ends > 0 && with_return == ends ? "\r\n" : "\n";
}

static void edit_line(const struct elexs_ports_line *line, void *context)
{
    struct editing *editing = context;
    const char *bytes = editing->text + line->start;
    /* The length leaves out the newline but includes a carriage return. A line that reaches the
       end of the text therefore had no newline: "ab" gives 2 < 2, false, and "ab\n" gives 2 < 3,
       true. */
    const int ended = line->start + line->length < editing->text_size;
    if (line->port != editing->port) {
        append(editing, bytes, line->length);
        append_text(editing, ended ? "\n" : editing->line_end);
        return;
    }
    /* The mapping the library uses may sit after a broken line of the name, which is the one
     * rewritten. */
    if (line->kind == ELEXS_PORTS_MAPPING && line->echo)
        editing->result.had_echo = 1;
    /* An unset drops every line of the port, a set those after the first. The echo test comes
       before this return so that a dropped line still counts for had_echo. */
    if (editing->path == NULL || editing->result.replaced) {
        ++editing->result.removed;
        return;
    }
    /* The line keeps its own line end, carriage return included. */
    size_t body = line->length;
    const int returned = body > 0 && bytes[body - 1] == '\r';
    /* Without this the carriage return would be copied along with the comment and then written
       again with the line end. */
    body -= (size_t)returned;
    append_mapping(editing);
    if (line->comment < body) {
        append(editing, " ", 1);
        append(editing, bytes + line->comment, body - line->comment);
    }
    append_text(editing, returned ? "\r\n" : ended ? "\n" : editing->line_end);
    editing->result.replaced = 1;
}

static struct edited_text edit(const char *text, size_t size, unsigned port, const char *path,
                               int echo)
{
    struct editing editing = {.text = text,
                              .port = port,
                              .path = path,
                              .echo = echo,
                              .text_size = size,
                              .line_end = line_end_of(text, size),
                              .capacity = size + 256};
    /* The extra 256 bytes also keep the request above zero for an empty file, so NULL can only
       mean failure. */
    editing.out = malloc(editing.capacity);
    editing.failed = editing.out == NULL;
    elexs_ports_parse(text, size, edit_line, &editing);
    /* edit_line has already ended the last line, so the added mapping starts on a line of its own. */
    if (path != NULL && !editing.result.replaced) {
        if (editing.size == 0) {
            static const char heading[] =
                "# Serial port names for the ELEXS serial-link library, one a line:\n"
                "# COM<n> <device path> [echo]. \"velorin-ports\" lists the devices and edits this file.\n";
            append(&editing, heading, sizeof heading - 1);
        }
        append_mapping(&editing);
        append_text(&editing, editing.line_end);
    }
    if (editing.failed) {
        free(editing.out);
        editing.out = NULL;
        editing.size = 0;
    }
    editing.result.text = editing.out;
    editing.result.size = editing.size;
    return editing.result;
}

struct edited_text mapping_edit_set(const char *text, size_t size, unsigned port,
                                    const char *path, int echo)
{
    return edit(text, size, port, path, echo);
}

/* Taking out the only line gives size 0 but still a buffer to free, which the caller can tell from
   the NULL of exhausted memory. */
struct edited_text mapping_edit_unset(const char *text, size_t size, unsigned port)
{
    return edit(text, size, port, NULL, 0);
}
