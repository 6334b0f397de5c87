/*
 * Finds the device for a port by asking four sources in turn: the environment variable, the user's
 * ports file, the system's ports file and the default. The first that maps the port decides, even
 * when its path turns out unusable. A ports file is read whole and parsed through callbacks: the
 * parser calls pass_line, which reports bad lines and hands every line to the visitor, here
 * look_for_port. One struct lookup carries the result through both files. The echo variable is
 * applied last, over whichever source won.
 */
#include "port_names.h"

#include "files.h"
#include "machine_file.h"
#include "report.h"
#include "setting_file.h"
#include "setting_telling.h"
#include "text.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void elexs_port_variable(unsigned port, char *name, size_t capacity)
{
    snprintf(name, capacity, "ELEXS_COM%u", port);
}

void elexs_echo_variable(unsigned port, char *name, size_t capacity)
{
    snprintf(name, capacity, "ELEXS_COM%u_ECHO", port);
}

int elexs_device_path(unsigned port, const char *value, char *path, size_t capacity)
{
    if (value == NULL || *value == '\0')
        return elexs_default_device(port, path, capacity);
    const int needed = snprintf(path, capacity, "%s", value);
    /* A result equal to capacity is already too long, because the terminator needs a byte: 16
       bytes hold at most 15 characters. The cut path is emptied so that it cannot name some other
       device. */
    if (needed < 0 || (size_t)needed >= capacity) {
        if (capacity > 0)
            path[0] = '\0';
        return ENAMETOOLONG;
    }
    return 0;
}

void elexs_user_ports_file(char *path, size_t capacity)
{
    elexs_user_setting_file("ports", path, capacity);
}

void elexs_system_ports_file(char *path, size_t capacity)
{
    elexs_system_setting_file("ports", path, capacity);
}

struct reading {
    struct elexs_bad_lines bad;
    elexs_ports_visitor visit;
    void *context;
};

static void tell_bad_line(const struct reading *reading, const struct elexs_ports_line *line)
{
    if (line->kind == ELEXS_PORTS_DUPLICATE)
        elexs_report("%s:%u: COM%u is mapped on line %u already; this line is ignored",
                     reading->bad.shown, line->number, line->port, line->first_number);
    else
        elexs_report("%s:%u: %s; this line is ignored", reading->bad.shown, line->number,
                     elexs_ports_line_error_text(line->kind));
}

static void pass_line(const struct elexs_ports_line *line, void *context)
{
    struct reading *reading = context;
    /* Empty lines and mappings stop the test early, so elexs_bad_line runs for bad lines only, and
       its answer decides whether this one is told. */
    if (line->kind != ELEXS_PORTS_EMPTY && line->kind != ELEXS_PORTS_MAPPING
        && elexs_bad_line(&reading->bad))
        tell_bad_line(reading, line);
    /* Bad lines are passed on too, so a visitor has to check the kind before it uses a line. */
    reading->visit(line, reading->context);
}

static void tell_unreadable(const char *shown, const char *file, int failure, const char *why)
{
    /* The failure number is handed over here in the place where a readable file hands over its
       text. */
    if (elexs_setting_first_telling(file, &failure, sizeof failure))
        elexs_report("cannot read the ports file %s: %s; it is skipped", shown, why);
}

int elexs_read_ports_file(const char *file, int machine, elexs_ports_visitor visit, void *context)
{
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_show_path(file, shown, sizeof shown);

    char *text = NULL;
    size_t size = 0;
    const int failure = machine ? elexs_read_machine_file(file, &text, &size)
                                : elexs_read_setting_file(file, &text, &size, NULL);
    /* A missing file and a skipped system file return without a message from here; other failures
       are told first. */
    if (failure == ENOENT || failure == ELEXS_MACHINE_FILE_SKIPPED)
        return failure;
    if (failure != 0) {
        tell_unreadable(shown, file, failure, elexs_setting_read_failure_text(failure));
        return failure;
    }

    struct reading reading = {{shown, elexs_setting_first_telling(file, text, size), 0}, visit, context};
    elexs_ports_parse(text, size, pass_line, &reading);
    elexs_tell_untold_bad_lines(&reading.bad);
    /* The paths in the visited lines point into text, so a visitor must copy what it wants to keep
       before it returns, as look_for_port does. */
    free(text);
    return 0;
}

/* What is searched for and what was found. A nonzero line means found, whether or not the path
   could be used, so failure has a meaning only then. */
struct lookup {
    unsigned port;
    char *path;
    size_t capacity;
    unsigned line; /* 0 until the port's mapping is seen */
    int failure;
    int echo;
};

static void look_for_port(const struct elexs_ports_line *line, void *context)
{
    struct lookup *lookup = context;
    /* The first mapping wins; once line is set, the rest of the file is still visited but changes
       nothing. */
    if (line->kind != ELEXS_PORTS_MAPPING || line->port != lookup->port || lookup->line != 0)
        return;
    /* Set before the length check, so a mapping whose path does not fit still counts as found and
       its failure is returned, rather than a later source being used. */
    lookup->line = line->number;
    lookup->echo = line->echo;
    if (line->path_length >= lookup->capacity) {
        lookup->failure = ENAMETOOLONG;
        if (lookup->capacity > 0)
            lookup->path[0] = '\0';
        return;
    }
    /* The path in the line is a piece of the file's text with a length and no terminator, so one
       is added; the check above left room for it. */
    memcpy(lookup->path, line->path, line->path_length);
    lookup->path[line->path_length] = '\0';
}

static int look_in_file(const char *file, int machine, struct lookup *lookup)
{
    if (file[0] == '\0')
        return 0;
    /* The result is dropped on purpose of the search: a file that is missing, skipped or
       unreadable leaves line at 0, and the next source is asked. */
    elexs_read_ports_file(file, machine, look_for_port, lookup);
    return lookup->line != 0;
}

static int resolve_path(unsigned port, char *path, size_t capacity,
                        struct elexs_port_origin *origin)
{
    char variable[32];
    elexs_port_variable(port, variable, sizeof variable);
    const char *value = getenv(variable);
    /* A variable that is set but empty counts as unset, so the files are asked. */
    if (value != NULL && value[0] != '\0') {
        origin->kind = ELEXS_FROM_ENVIRONMENT;
        const int failure = elexs_device_path(port, value, path, capacity);
        if (failure != 0) {
            snprintf(path, capacity, "%s", value); /* its start, for the message */
            return failure;
        }
        /* The files' rule: a relative path would name a device after the folder one started in. */
        return !elexs_is_device_name(value, strlen(value)) ? ELEXS_RELATIVE_DEVICE_PATH : 0;
    }

    struct lookup lookup = {port, path, capacity, 0, 0, 0};
    elexs_user_ports_file(origin->file, sizeof origin->file);
    if (look_in_file(origin->file, 0, &lookup)) {
        origin->kind = ELEXS_FROM_USER_FILE;
        origin->line = lookup.line;
        origin->echo = lookup.echo;
        return lookup.failure;
    }
    elexs_system_ports_file(origin->file, sizeof origin->file);
    if (look_in_file(origin->file, 1, &lookup)) {
        origin->kind = ELEXS_FROM_SYSTEM_FILE;
        origin->line = lookup.line;
        origin->echo = lookup.echo;
        return lookup.failure;
    }
    origin->kind = ELEXS_FROM_DEFAULT;
    /* The buffer still holds the name of the system file that was just tried, which is not where
       the default came from. */
    origin->file[0] = '\0';
    return elexs_device_path(port, NULL, path, capacity);
}

int elexs_resolve_port(unsigned port, char *path, size_t capacity,
                       struct elexs_port_origin *origin)
{
    /* The kind is left out here because resolve_path sets it on each of its ways out. */
    origin->file[0] = '\0';
    origin->line = 0;
    origin->echo = 0;
    origin->echo_from_environment = 0;
    const int failure = resolve_path(port, path, capacity, origin);

    /* Whatever maps the port, the variable can say what its adapter does, so that the echo
     * setting can be tried without editing a file. */
    char variable[32];
    elexs_echo_variable(port, variable, sizeof variable);
    const char *value = getenv(variable);
    if (value == NULL || value[0] == '\0')
        return failure;
    origin->echo_from_environment = 1;
    /* Only the exact texts 1 and 0 are accepted. With "yes", echo becomes 0, even if the file's
       line had the echo word, and the bad value is reported unless finding the path failed
       already; that failure goes first. */
    origin->echo = strcmp(value, "1") == 0;
    if (!origin->echo && strcmp(value, "0") != 0)
        return failure != 0 ? failure : ELEXS_BAD_ECHO_VARIABLE;
    return failure;
}

void elexs_describe_origin(unsigned port, const struct elexs_port_origin *origin, char *text,
                           size_t capacity)
{
    char shown[ELEXS_ESCAPED_CAPACITY];
    switch (origin->kind) {
    case ELEXS_FROM_ENVIRONMENT:
        snprintf(text, capacity, "ELEXS_COM%u in the environment", port);
        return;
    case ELEXS_FROM_USER_FILE:
    case ELEXS_FROM_SYSTEM_FILE:
        elexs_show_path(origin->file, shown, sizeof shown);
        snprintf(text, capacity, "%s:%u", shown, origin->line);
        return;
    case ELEXS_FROM_DEFAULT:
        break;
    }
    snprintf(text, capacity, "the default");
}

void elexs_describe_echo_setting(unsigned port, const struct elexs_port_origin *origin,
                                 char *text, size_t capacity)
{
    /* The extra 32 bytes leave room for the colon and line number that follow an escaped path. */
    char source[ELEXS_ESCAPED_CAPACITY + 32];
    if (origin->echo_from_environment) {
        snprintf(text, capacity, "ELEXS_COM%u_ECHO=1 in the environment", port);
        return;
    }
    elexs_describe_origin(port, origin, source, sizeof source);
    snprintf(text, capacity, "the word " ELEXS_PORTS_ECHO_WORD " on %s", source);
}
