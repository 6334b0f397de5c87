/*
 * Prints the machine's serial devices first, then the port names with the state of the device
 * behind each. The survey is freed before the names are shown, since the two parts share no data.
 * describe_state is handed to show_names_listing as a callback and runs once for each name whose
 * path resolved.
 */
#include "listing.h"

#include "device_node.h"
#include "holders.h"
#include "names_listing.h"
#include "serial_devices.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

enum { HOLDERS_SHOWN = 8 };

static void describe_state(const char *path, char *state, size_t capacity, void *context)
{
    (void)context;
    struct stat link, node;
    /* stat follows links and lstat does not, so a link whose target is gone fails here yet is
       found by lstat. */
    if (stat(path, &node) != 0) {
        snprintf(state, capacity, lstat(path, &link) == 0 ? "missing (a link to nothing)"
                                                          : "missing");
        return;
    }
    char target[PATH_MAX] = "";
    char resolved[PATH_MAX + 8] = "";
    /* For a link to /dev/ttyUSB0 the state reads "exists (/dev/ttyUSB0), free"; for a plain node
       resolved stays empty. */
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode) && realpath(path, target) != NULL)
        snprintf(resolved, sizeof resolved, " (%s)", target);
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

int show_listing(serial_source devices)
{
    struct serial_devices list;
    serial_devices_survey(devices, &list);
    print_serial_devices(stdout, &list);
    serial_devices_free(&list);
    printf("\n");

    show_names_listing(describe_state, NULL);
    if (geteuid() != 0)
        printf("\n(Holders: every program's lock on a port; open ports only of your own "
               "programs.)\n");
    /* Output that cannot be written, as on a full disk, gives status 1. */
    return fflush(stdout) == 0 ? 0 : 1;
}
