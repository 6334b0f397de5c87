/*
 * Prints the port report: the serial devices found, the two ports files, then what each COM name
 * resolves to and whether that device is free. The files and the environment are scanned first
 * only to collect, in one shared mapped array, which names deserve a line. Which source wins for a
 * name is decided separately by elexs_resolve_port, so the order of marking does not matter.
 * Device states come from inode and holder checks, so no port is opened along the way.
 */
#include "listing.h"

#include "device_node.h"
#include "holders.h"
#include "mode_string.h"
#include "port_names.h"
#include "serial_devices.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

extern char **environ;

/* COM1 to COM8 are listed even when nothing maps them; for each port, at most eight holders are
   named. */
enum { ALWAYS_SHOWN = 8, HOLDERS_SHOWN = 8 };

struct file_summary {
    /* Indexed by port number itself, hence the extra slot; slot 0 is never read. */
    int mapped[ELEXS_MAX_PORT_NUMBER + 1];
    unsigned mappings;
};

/* Called back by the ports file reader; lines of other kinds leave the summary alone. */
static void note_mapping(const struct elexs_ports_line *line, void *context)
{
    struct file_summary *summary = context;
    if (line->kind == ELEXS_PORTS_MAPPING) {
        summary->mapped[line->port] = 1;
        ++summary->mappings;
    }
}

/* One ports file's line in the listing; marks the names it maps. */
static void show_file(const char *whose, const char *path, int mapped[])
{
    if (path[0] == '\0') {
        printf("  %s: none (neither XDG_CONFIG_HOME nor HOME is set)\n", whose);
        return;
    }
    struct file_summary summary;
    memset(&summary, 0, sizeof summary);
    const int read = elexs_read_ports_file(path, note_mapping, &summary);
    printf("  %s: %s", whose, path);
    if (read == ENOENT)
        printf(" (not there)\n");
    else if (read != 0)
        printf(" (cannot be read: %s)\n", elexs_setting_read_failure_text(read));
    else
        printf(" (%u mapping%s)\n", summary.mappings, summary.mappings == 1 ? "" : "s");
    /* Merged with OR so that a name marked by the other file stays marked. Mappings noted before a
       read failed count as well. */
    for (unsigned port = 1; port <= ELEXS_MAX_PORT_NUMBER; ++port)
        mapped[port] |= summary.mapped[port];
}

/* Names that ELEXS_COM<n> variables map, exactly as the library spells them. */
static void mark_environment(int mapped[])
{
    for (char **entry = environ; *entry != NULL; ++entry) {
        if (strncmp(*entry, "ELEXS_", 6) != 0)
            continue;
        const char *equals = strchr(*entry, '=');
        /* A variable set to nothing does not mark its name. */
        if (equals == NULL || equals[1] == '\0')
            continue;
        /* For "ELEXS_COM3=/dev/ttyUSB0" this passes "COM3" with length 4: the equals sign is at
           offset 10, less the 6 of the prefix. */
        const unsigned port = elexs_port_name_number(*entry + 6, (size_t)(equals - *entry - 6));
        if (port != 0)
            mapped[port] = 1;
    }
}

static void describe_state(const char *path, char *state, size_t capacity)
{
    struct stat link, node;
    if (stat(path, &node) != 0) {
        /* lstat looks at the link itself, so its success after stat has failed tells a dangling
           link from a path with nothing there. */
        snprintf(state, capacity, lstat(path, &link) == 0 ? "missing (a link to nothing)"
                                                          : "missing");
        return;
    }
    char target[PATH_MAX] = "";
    char resolved[PATH_MAX + 8] = "";
    /* The final target is shown only for a link; otherwise resolved stays empty and adds nothing
       to the texts below. */
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode) && realpath(path, target) != NULL)
        snprintf(resolved, sizeof resolved, " (%s)", target);
    /* Settled before the search for holders, so only terminals are ever described as free or held. */
    if (!is_terminal_node(&node)) {
        snprintf(state, capacity, "exists%s, not a serial device", resolved);
        return;
    }
    struct holder holders[HOLDERS_SHOWN];
    const size_t count = find_holders(path, holders, HOLDERS_SHOWN);
    if (count == 0) {
        snprintf(state, capacity, "exists%s, free", resolved);
        return;
    }
    char who[512];
    describe_holders(holders, count, who, sizeof who);
    snprintf(state, capacity, "exists%s, held by %s", resolved, who);
}

static void show_names(const int mapped[])
{
    printf("Port names (the first of ELEXS_COM<n>, your file, the system's file, the default):\n");
    for (unsigned port = 1; port <= ELEXS_MAX_PORT_NUMBER; ++port) {
        /* With COM12 mapped and COM9 to COM11 not, the list goes from COM8 straight to COM12. */
        if (port > ALWAYS_SHOWN && !mapped[port])
            continue;
        char path[ELEXS_PATH_CAPACITY];
        struct elexs_port_origin origin;
        char source[ELEXS_PATH_CAPACITY + 64];
        char name[16];
        snprintf(name, sizeof name, "COM%u", port);
        const int failure = elexs_resolve_port(port, path, sizeof path, &origin);
        /* Described before the failure checks because the refusal lines also name the source. */
        elexs_describe_origin(port, &origin, source, sizeof source);
        /* Refused names are reported without looking at the device, and the loop goes on, so one
           bad entry does not hide the ports after it. */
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
        describe_state(path, state, sizeof state);
        /* The echo setting as the file or the variable says it, so that it can be found. */
        char echo[64] = "";
        /* The variable is named only when the setting came from it; an echo setting from elsewhere
           gets the shorter text. */
        if (origin.echo && origin.echo_from_environment)
            snprintf(echo, sizeof echo, "  echo taken off the line (ELEXS_COM%u_ECHO=1)", port);
        else if (origin.echo)
            snprintf(echo, sizeof echo, "  echo taken off the line");
        /* The default's description stands without "from", unlike that of a file or variable. */
        printf("  %-6s %s  %s%s  %s%s\n", name, path,
               origin.kind == ELEXS_FROM_DEFAULT ? "" : "from ", source, state, echo);
    }
}

int show_listing(serial_source devices)
{
    struct serial_devices list;
    serial_devices_survey(devices, &list);
    print_serial_devices(stdout, &list);
    serial_devices_free(&list);
    printf("\n");

    int mapped[ELEXS_MAX_PORT_NUMBER + 1] = {0};
    char user[ELEXS_PATH_CAPACITY];
    char system[ELEXS_PATH_CAPACITY];
    elexs_user_ports_file(user, sizeof user);
    elexs_system_ports_file(system, sizeof system);
    printf("Ports files:\n");
    show_file("yours", user, mapped);
    show_file("the system's", system, mapped);
    mark_environment(mapped);
    printf("\n");

    show_names(mapped);
    if (geteuid() != 0)
        printf("\n(Holders: every program's lock on a port; open ports only of your own "
               "programs.)\n");
    /* Output may still be buffered here, so flushing brings out a write error, such as a full
       disk, in time to return 1. */
    return fflush(stdout) == 0 ? 0 : 1;
}
