#include "port_names.h"

#include "report.h"
#include "text.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
    /* A ports file holds a few lines; anything this large is something else by mistake. */
    PORTS_FILE_SIZE_LIMIT = 1 << 20,
    /* Files (with their content) already told about; a program sees two, a test a few more. */
    TOLD_MEMORY = 16,
    /* Bad lines of a file told one by one; the rest are counted in one line. A file of junk
     * would otherwise bury the terminal (and once, with a pipe nobody read, held the program). */
    TOLD_BAD_LINES = 5
};

static const char system_ports_file[] = "/etc/elexs/ports";

void elexs_user_ports_file(char *path, size_t capacity)
{
    const char *config = getenv("XDG_CONFIG_HOME");
    const char *home = getenv("HOME");
    int needed = -1;
    if (config != NULL && config[0] == '/')
        needed = snprintf(path, capacity, "%s/elexs/ports", config);
    else if (home != NULL && home[0] != '\0')
        needed = snprintf(path, capacity, "%s/.config/elexs/ports", home);
    if ((needed < 0 || (size_t)needed >= capacity) && capacity > 0)
        path[0] = '\0';
}

void elexs_system_ports_file(char *path, size_t capacity)
{
    /* For the tests only, which cannot write /etc: a stand-in for the system's file. Not read in
     * a set-user-ID program. */
    const char *stand_in = secure_getenv("ELEXS_SYSTEM_PORTS_FOR_TESTS");
    const int needed = snprintf(path, capacity, "%s",
                                stand_in != NULL && stand_in[0] != '\0' ? stand_in
                                                                        : system_ports_file);
    if ((needed < 0 || (size_t)needed >= capacity) && capacity > 0)
        path[0] = '\0';
}

/* FNV-1a, over the file's name and what was found in it. */
static uint64_t fingerprint(uint64_t hash, const void *data, size_t size)
{
    const unsigned char *bytes = data;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211u;
    return hash;
}

static uint64_t told[TOLD_MEMORY];
static unsigned told_next;

/* 1 the first time a fingerprint comes (it is then remembered), 0 after that. */
static int first_time(uint64_t print)
{
    for (unsigned i = 0; i < TOLD_MEMORY; ++i) {
        if (told[i] == print)
            return 0;
    }
    told[told_next] = print;
    told_next = (told_next + 1) % TOLD_MEMORY;
    return 1;
}

struct reading {
    const char *file;
    const char *shown; /* the file's name, escaped */
    int telling;       /* bad lines are told */
    unsigned bad_lines;
    elexs_ports_visitor visit;
    void *context;
};

static void tell_bad_line(const struct reading *reading, const struct elexs_ports_line *line)
{
    if (line->kind == ELEXS_PORTS_DUPLICATE)
        elexs_report("%s:%u: COM%u is mapped on line %u already; this line is ignored",
                     reading->shown, line->number, line->port, line->first_number);
    else
        elexs_report("%s:%u: %s; this line is ignored", reading->shown, line->number,
                     elexs_ports_line_error_text(line->kind));
}

static void pass_line(const struct elexs_ports_line *line, void *context)
{
    struct reading *reading = context;
    if (line->kind != ELEXS_PORTS_EMPTY && line->kind != ELEXS_PORTS_MAPPING
        && ++reading->bad_lines <= TOLD_BAD_LINES && reading->telling)
        tell_bad_line(reading, line);
    reading->visit(line, reading->context);
}

static void tell_untold_bad_lines(const struct reading *reading)
{
    if (!reading->telling || reading->bad_lines <= TOLD_BAD_LINES)
        return;
    const unsigned untold = reading->bad_lines - TOLD_BAD_LINES;
    elexs_report("%s: %u more bad line%s skipped", reading->shown, untold, untold == 1 ? "" : "s");
}

static void tell_unreadable(const char *shown, const char *file, int failure, const char *why)
{
    uint64_t print = fingerprint(14695981039346656037u, file, strlen(file) + 1);
    print = fingerprint(print, &failure, sizeof failure);
    if (first_time(print))
        elexs_report("cannot read the ports file %s: %s; it is skipped", shown, why);
}

int elexs_read_ports_text(const char *file, char **text, size_t *size)
{
    *text = NULL;
    *size = 0;
    struct stat before;
    if (stat(file, &before) != 0)
        return errno == ENOTDIR ? ENOENT : errno;
    /* Refused before it is opened: opening a device could disturb it. */
    if (!S_ISREG(before.st_mode))
        return EINVAL;
    const int fd = open(file, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return EINVAL;
    }
    if (opened.st_size > PORTS_FILE_SIZE_LIMIT) {
        close(fd);
        return EFBIG;
    }
    char *buffer = malloc((size_t)opened.st_size + 1);
    if (buffer == NULL) {
        close(fd);
        return ENOMEM;
    }
    /* One byte beyond the size it had, to notice one that grows while it is read. */
    size_t have = 0;
    const size_t room = (size_t)opened.st_size + 1;
    while (have < room) {
        const ssize_t n = read(fd, buffer + have, room - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int failure = errno;
            free(buffer);
            close(fd);
            return failure;
        }
        if (n == 0)
            break;
        have += (size_t)n;
    }
    close(fd);
    if (have == room)
        have = room - 1; /* it grew: the lines that were there when it was opened count */
    *text = buffer;
    *size = have;
    return 0;
}

const char *elexs_ports_read_failure_text(int failure)
{
    switch (failure) {
    case EINVAL: return "it is not a regular file";
    case EFBIG: return "it is larger than 1 MiB";
    default: return strerror(failure);
    }
}

int elexs_read_ports_file(const char *file, elexs_ports_visitor visit, void *context)
{
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_escape(file, shown, sizeof shown);

    char *text = NULL;
    size_t size = 0;
    const int failure = elexs_read_ports_text(file, &text, &size);
    if (failure == ENOENT)
        return ENOENT;
    if (failure != 0) {
        tell_unreadable(shown, file, failure, elexs_ports_read_failure_text(failure));
        return failure;
    }

    uint64_t print = fingerprint(14695981039346656037u, file, strlen(file) + 1);
    print = fingerprint(print, text, size);
    struct reading reading = {file, shown, first_time(print), 0, visit, context};
    elexs_ports_parse(text, size, pass_line, &reading);
    tell_untold_bad_lines(&reading);
    free(text);
    return 0;
}

struct lookup {
    unsigned port;
    char *path;
    size_t capacity;
    unsigned line; /* 0 until the port's mapping is seen */
    int failure;
};

static void look_for_port(const struct elexs_ports_line *line, void *context)
{
    struct lookup *lookup = context;
    if (line->kind != ELEXS_PORTS_MAPPING || line->port != lookup->port || lookup->line != 0)
        return;
    lookup->line = line->number;
    if (line->path_length >= lookup->capacity) {
        lookup->failure = ENAMETOOLONG;
        if (lookup->capacity > 0)
            lookup->path[0] = '\0';
        return;
    }
    memcpy(lookup->path, line->path, line->path_length);
    lookup->path[line->path_length] = '\0';
}

static int look_in_file(const char *file, struct lookup *lookup)
{
    if (file[0] == '\0')
        return 0;
    elexs_read_ports_file(file, look_for_port, lookup);
    return lookup->line != 0;
}

int elexs_resolve_port(unsigned port, char *path, size_t capacity,
                       struct elexs_port_origin *origin)
{
    origin->file[0] = '\0';
    origin->line = 0;

    char variable[32];
    elexs_port_variable(port, variable, sizeof variable);
    const char *value = getenv(variable);
    if (value != NULL && value[0] != '\0') {
        origin->kind = ELEXS_FROM_ENVIRONMENT;
        const int failure = elexs_device_path(port, value, path, capacity);
        /* The files' rule: a relative path would name a device after the folder one started in. */
        return failure == 0 && value[0] != '/' ? ELEXS_RELATIVE_DEVICE_PATH : failure;
    }

    struct lookup lookup = {port, path, capacity, 0, 0};
    elexs_user_ports_file(origin->file, sizeof origin->file);
    if (look_in_file(origin->file, &lookup)) {
        origin->kind = ELEXS_FROM_USER_FILE;
        origin->line = lookup.line;
        return lookup.failure;
    }
    elexs_system_ports_file(origin->file, sizeof origin->file);
    if (look_in_file(origin->file, &lookup)) {
        origin->kind = ELEXS_FROM_SYSTEM_FILE;
        origin->line = lookup.line;
        return lookup.failure;
    }
    origin->kind = ELEXS_FROM_DEFAULT;
    origin->file[0] = '\0';
    return elexs_device_path(port, NULL, path, capacity);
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
        elexs_escape(origin->file, shown, sizeof shown);
        snprintf(text, capacity, "%s:%u", shown, origin->line);
        return;
    case ELEXS_FROM_DEFAULT:
        break;
    }
    snprintf(text, capacity, "the default");
}
