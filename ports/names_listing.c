/*
 * Prints the two ports files, then a line for each port name worth showing. One table, mapped,
 * ties the steps together: show_file marks the names each file maps, mark_environment adds those
 * set by variables, and show_names reads it last, so the marking has to be done before. The table
 * only decides which names appear; the device and its origin come from elexs_resolve_port, and its
 * present state from the caller's describe.
 */
#include "names_listing.h"
#include "machine_file.h"

#include "port_names.h"
#include "ports_words.h"
#include "setting_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Indexed by port number itself, hence the extra element; the loops start at 1 and leave element 0
   alone. */
struct file_summary {
    int mapped[ELEXS_MAX_PORT_NUMBER + 1];
    unsigned mappings;
};

/* Gets its file_summary through context; lines of another kind than a mapping are neither marked
   nor counted. */
static void note_mapping(const struct elexs_ports_line *line, void *context)
{
    struct file_summary *summary = context;
    if (line->kind == ELEXS_PORTS_MAPPING) {
        summary->mapped[line->port] = 1;
        ++summary->mappings;
    }
}

/* One ports file's line in the listing; marks the names it maps. */
static void show_file(const char *whose, const char *path, int machine, int mapped[])
{
    if (path[0] == '\0') {
        printf("  %s: none (%s)\n", whose, ports_no_user_file_why);
        return;
    }
    struct file_summary summary;
    /* The marks are merged below even when the file was not read, so they have to start at zero. */
    memset(&summary, 0, sizeof summary);
    const int read = elexs_read_ports_file(path, machine, note_mapping, &summary);
    printf("  %s: %s", whose, path);
    /* As the library skips it, why told on standard error. */
    if (read == ELEXS_MACHINE_FILE_SKIPPED)
        printf(" (skipped)\n");
    else if (read == ENOENT)
        printf(" (not there)\n");
    else if (read != 0)
        printf(" (cannot be read: %s)\n", elexs_setting_read_failure_text(read));
    else
        printf(" (%u mapping%s)\n", summary.mappings, summary.mappings == 1 ? "" : "s");
    /* OR keeps the marks an earlier file made in the same table. */
    for (unsigned port = 1; port <= ELEXS_MAX_PORT_NUMBER; ++port)
        mapped[port] |= summary.mapped[port];
}

/* Names that ELEXS_COM<n> variables map, looked up as the library looks them up. */
static void mark_environment(int mapped[])
{
    for (unsigned port = 1; port <= ELEXS_MAX_PORT_NUMBER; ++port) {
        char variable[32];
        elexs_port_variable(port, variable, sizeof variable);
        const char *value = getenv(variable);
        /* A variable set to an empty string counts as not set. */
        if (value != NULL && value[0] != '\0')
            mapped[port] = 1;
    }
}

static void show_names(const int mapped[], device_describer describe, void *context)
{
    printf("Port names (the first of ELEXS_COM<n>, your file, the system's file, the default):\n");
    for (unsigned port = 1; port <= ELEXS_MAX_PORT_NUMBER; ++port) {
        /* An unmapped COM8 is still shown, an unmapped COM9 is not. */
        if (port > NAMES_ALWAYS_SHOWN && !mapped[port])
            continue;
        char path[ELEXS_PATH_CAPACITY];
        struct elexs_port_origin origin;
        char source[ELEXS_PATH_CAPACITY + 64];
        char name[16];
        snprintf(name, sizeof name, "COM%u", port);
        const int failure = elexs_resolve_port(port, path, sizeof path, &origin);
        elexs_describe_origin(port, &origin, source, sizeof source);
        /* The two refusals still show the path, so that the user can find the setting to correct.
           Every failure skips describe, as there is no usable device to look at. */
        if (failure == ELEXS_RELATIVE_DEVICE_PATH) {
            printf("  %-6s %s  from %s  refused: %s\n", name, path, source,
                   elexs_ports_line_error_text(ELEXS_PORTS_RELATIVE_PATH));
            continue;
        }
        if (failure == ELEXS_BAD_ECHO_VARIABLE) {
            printf("  %-6s %s  from %s  refused: ELEXS_COM%u_ECHO is neither 1 nor 0\n", name,
                   path, source, port);
            continue;
        }
        if (failure != 0) {
            printf("  %-6s (a path too long to use)  from %s\n", name, source);
            continue;
        }
        char state[1024];
        describe(path, state, sizeof state, context);
        /* The echo setting as the file or the variable says it, so that it can be found. */
        char echo[64] = "";
        if (origin.echo && origin.echo_from_environment)
            snprintf(echo, sizeof echo, "  echo taken off the line (ELEXS_COM%u_ECHO=1)", port);
        else if (origin.echo)
            snprintf(echo, sizeof echo, "  echo taken off the line");
        /* The name column is six wide, the length of "COM255". "from " is left out for the
           default, which is no file or variable. */
        printf("  %-6s %s  %s%s  %s%s\n", name, path,
               origin.kind == ELEXS_FROM_DEFAULT ? "" : "from ", source, state, echo);
    }
}

void show_names_listing(device_describer describe, void *context)
{
    int mapped[ELEXS_MAX_PORT_NUMBER + 1] = {0};
    char user[ELEXS_PATH_CAPACITY];
    char system[ELEXS_PATH_CAPACITY];
    elexs_user_ports_file(user, sizeof user);
    elexs_system_ports_file(system, sizeof system);
    printf("Ports files:\n");
    show_file("yours", user, 0, mapped);
    show_file("the system's", system, 1, mapped);
    mark_environment(mapped);
    printf("\n");

    show_names(mapped, describe, context);
}
