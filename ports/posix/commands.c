/* velorin-ports' commands on Linux: the serial devices from libudev, set's by-id names. */
#include "ports_platform.h"

#include "listing.h"
#include "set_command.h"
#include "udev_serial_source.h"

#include <stddef.h>

/* Printed with fputs, by --help to standard output and by wrong_use to standard error, so the text
   brings its own last newline. */
const char ports_usage[] =
    "usage: velorin-ports                            list the serial devices and what each\n"
    "                                                port name stands for now\n"
    "       velorin-ports set COM<n> PATH [--system] [--force] [--echo]\n"
    "                                                map COMn to the device PATH\n"
    "       velorin-ports unset COM<n> [--system]     remove COMn's mapping\n"
    "       velorin-ports --help | --version\n"
    "\n"
    "set and unset change your own ports file ($XDG_CONFIG_HOME/elexs/ports, or\n"
    "~/.config/elexs/ports); with --system the system's /etc/elexs/ports, which needs root.\n"
    "For a /dev/ttyUSB or /dev/ttyACM device, set writes its /dev/serial/by-id name.\n"
    "set refuses a PATH that is there and is no serial device; --force writes it anyway.\n"
    "--echo: the adapter echoes what it sends (half-duplex RS-485 adapters do), and its\n"
    "echo is taken off the line; set without it writes the mapping without the echo.\n"
    "An ELEXS_COM<n> variable goes before both files, your file before the system's.\n";

/* Nothing to prepare here, but main calls it on every system. */
void ports_start(void) {}

/* Uses the same udev source as ports_set, so a by-id name shown in the listing is one that set can
   choose. */
int ports_list(void)
{
    return show_listing(udev_serial_devices);
}

/* main has already passed path through usable_path. The udev source goes along so that set_port
   can look up the device's by-id name. */
int ports_set(unsigned port, const char *path, const struct ports_options *options)
{
    return set_port(port, path, options->system, options->force, options->echo,
                    udev_serial_devices);
}

/* There are no extra commands here: -1 makes main answer "unknown command", where 0 or more would
   be taken as an exit status. */
int ports_own_command(int left, char **words, const struct ports_options *options,
                      int (*misuse)(const char *what))
{
    (void)left;
    (void)words;
    (void)options;
    (void)misuse;
    return -1;
}
