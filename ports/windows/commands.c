/* velorin-ports.exe's commands: the COM ports from Windows' registry, set of a COM port as it is
 * typed, and latency. */
#include "ports_platform.h"

#include "latency_command.h"
#include "listing.h"
#include "set_command.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

const char ports_usage[] =
    "usage: velorin-ports.exe                        list the COM ports and what each\n"
    "                                                port name stands for now\n"
    "       velorin-ports.exe set COM<n> COM<m> [--system] [--force] [--echo]\n"
    "                                                map the program's COMn to Windows' COMm\n"
    "       velorin-ports.exe unset COM<n> [--system] remove COMn's mapping\n"
    "       velorin-ports.exe latency COM<m> <ms>     set an FTDI-style adapter's latency\n"
    "                                                timer (1 to 255 ms; as administrator)\n"
    "       velorin-ports.exe --help | --version\n"
    "\n"
    "set and unset change your own ports file (%APPDATA%\\elexs\\ports); with --system the\n"
    "machine's %PROGRAMDATA%\\elexs\\ports, from a console run as administrator.\n"
    "COMm is a COM port, COM1 to COM255, or \\\\.\\COMm; set says when it is not there now\n"
    "and writes it all the same (--force has nothing more to let through on Windows).\n"
    "--echo: the adapter echoes what it sends (half-duplex RS-485 adapters do), and its\n"
    "echo is taken off the line; set without it writes the mapping without the echo.\n"
    "An ELEXS_COM<n> variable goes before both files, your file before the machine's.\n";

static UINT g_console_output;

static void restore_console(void)
{
    SetConsoleOutputCP(g_console_output);
}

void ports_start(void)
{
    /* The files' paths are UTF-8, a user's folder in any script; the console shows them so
     * while the tool runs, and gets its own code page back after. */
    g_console_output = GetConsoleOutputCP();
    if (g_console_output != 0 && g_console_output != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        atexit(restore_console);
}

int ports_list(void)
{
    return show_windows_listing();
}

int ports_set(unsigned port, const char *path, const struct ports_options *options)
{
    /* Every COM name is a port: nothing for --force to let through. */
    return set_mapping(port, path, path, options->system, options->echo);
}

int ports_own_command(int left, char **words, const struct ports_options *options,
                      int (*misuse)(const char *what))
{
    if (strcmp(words[0], "latency") != 0)
        return -1;
    if (left != 3)
        return misuse("latency takes a COM port and the milliseconds");
    if (options->system)
        return misuse("--system goes with set or unset");
    if (options->force || options->echo)
        return misuse(options->force ? "--force goes with set" : "--echo goes with set");
    return set_latency(words[1], words[2]);
}
