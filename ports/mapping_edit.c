#include "mapping_edit.h"

#include "ports_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct editing {
    const char *text;
    unsigned port;
    const char *path; /* NULL: unset */
    char *out;
    size_t size, capacity;
    int failed;
    struct edited_text result;
};

static void append(struct editing *editing, const char *bytes, size_t n)
{
    if (editing->failed)
        return;
    if (editing->size + n > editing->capacity) {
        size_t grown = editing->capacity * 2 + n + 64;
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

static void append_mapping(struct editing *editing)
{
    char name[16];
    const int n = snprintf(name, sizeof name, "COM%u ", editing->port);
    append(editing, name, (size_t)n);
    append(editing, editing->path, strlen(editing->path));
}

static void edit_line(const struct elexs_ports_line *line, void *context)
{
    struct editing *editing = context;
    const char *bytes = editing->text + line->start;
    if (line->port != editing->port) {
        append(editing, bytes, line->length);
        append(editing, "\n", 1);
        return;
    }
    if (editing->path == NULL || editing->result.replaced) {
        ++editing->result.removed;
        return;
    }
    append_mapping(editing);
    if (line->comment < line->length) {
        append(editing, " ", 1);
        append(editing, bytes + line->comment, line->length - line->comment);
    }
    append(editing, "\n", 1);
    editing->result.replaced = 1;
}

static struct edited_text edit(const char *text, size_t size, unsigned port, const char *path)
{
    struct editing editing = {text, port, path, NULL, 0, size + 256, 0, {NULL, 0, 0, 0}};
    editing.out = malloc(editing.capacity);
    editing.failed = editing.out == NULL;
    elexs_ports_parse(text, size, edit_line, &editing);
    if (path != NULL && !editing.result.replaced) {
        if (editing.size == 0) {
            static const char heading[] =
                "# Serial port names for the ELEXS serial-link library, one a line:\n"
                "# COM<n> <device path>. \"velorin-ports\" lists the devices and edits this file.\n";
            append(&editing, heading, sizeof heading - 1);
        }
        append_mapping(&editing);
        append(&editing, "\n", 1);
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
                                    const char *path)
{
    return edit(text, size, port, path);
}

struct edited_text mapping_edit_unset(const char *text, size_t size, unsigned port)
{
    return edit(text, size, port, NULL);
}
