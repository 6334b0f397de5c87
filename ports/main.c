/* velorin-ports: shows which device each COM port name stands for and names them for good in
 * the ports files that the serial-link library reads at every open. */
#include "port_name.h"
#include "ports_platform.h"
#include "set_command.h"

#include <getopt.h>
#include <stdio.h>
#include <string.h>

/* Gives status 2, so that callers can return the call itself. NULL prints the usage alone, for
   callers whose message is already out. */
static int wrong_use(const char *what)
{
    if (what != NULL)
        fprintf(stderr, "velorin-ports: %s\n", what);
    fputs(ports_usage, stderr);
    return 2;
}

/* The option getopt_long refused, as typed: "--bogus", "-x" (also from within "-sx"). */
static int refused_option(char **argv)
{
    char what[160];
    const char *word = optind > 1 ? argv[optind - 1] : "";
    if (strncmp(word, "--", 2) == 0) {
        /* For a known option given a value it does not take, getopt_long leaves that option's code
           in optopt; for an unknown one it leaves 0. So "--force=1" is told as "--force takes no
           value", and "--bogus=1" as "unknown option --bogus". */
        const size_t name = strcspn(word, "=");
        if (word[name] == '=' && optopt != 0)
            snprintf(what, sizeof what, "%.*s takes no value", (int)name, word);
        else
            snprintf(what, sizeof what, "unknown option %.*s", (int)name, word);
    } else {
        snprintf(what, sizeof what, "unknown option -%c", optopt);
    }
    return wrong_use(what);
}

/* Gives 0 for a bad name, after telling why; main then calls wrong_use(NULL), so the reason is not
   told twice. */
static unsigned port_argument(const char *name)
{
    const unsigned port = elexs_port_name_number(name, strlen(name));
    if (port == 0)
        fprintf(stderr, "velorin-ports: \"%s\" is not a port name (COM1 to COM255)\n", name);
    return port;
}

/* Reads the options into chosen first, then picks the command by the words left over. Options that
   do not go with the command are refused rather than ignored. */
int main(int argc, char **argv)
{
    static const struct option options[] = {
        {"help", no_argument, NULL, 'h'},
        {"version", no_argument, NULL, 'V'},
        {"system", no_argument, NULL, 's'},
        {"force", no_argument, NULL, 'f'},
        {"echo", no_argument, NULL, 'e'},
        {NULL, 0, NULL, 0},
    };
    struct ports_options chosen = {0, 0, 0};
    ports_start();
    /* Silences getopt_long's own messages; refused_option words them instead. */
    opterr = 0;
    int option;
    /* Only h, s and f have a short form. 'V' and 'e' are just codes for --version and --echo, so
       "-V" is refused. */
    while ((option = getopt_long(argc, argv, "hsf", options, NULL)) != -1) {
        switch (option) {
        case 'h':
            /* Help and version end the run at once: options and words after them are not looked
               at. */
            fputs(ports_usage, stdout);
            return fflush(stdout) == 0 ? 0 : 1;
        case 'V':
            fputs("velorin-ports " VELORIN_VERSION "\n", stdout);
            return fflush(stdout) == 0 ? 0 : 1;
        case 's':
            chosen.system = 1;
            break;
        case 'f':
            chosen.force = 1;
            break;
        case 'e':
            chosen.echo = 1;
            break;
        default:
            return refused_option(argv);
        }
    }
    const int left = argc - optind;
    char **words = argv + optind;

    if (left == 0 || (left == 1 && strcmp(words[0], "list") == 0)) {
        if (chosen.system)
            return wrong_use("--system goes with set or unset");
        if (chosen.force || chosen.echo)
            return wrong_use(chosen.force ? "--force goes with set" : "--echo goes with set");
        return ports_list();
    }
    if (strcmp(words[0], "set") == 0) {
        if (left != 3)
            return wrong_use("set takes a port name and a path");
        const unsigned port = port_argument(words[1]);
        /* A bad port name ends the test before the path is checked, so one reason is told, not
           two. */
        if (port == 0 || !usable_path(words[2]))
            return wrong_use(NULL);
        return ports_set(port, words[2], &chosen);
    }
    if (strcmp(words[0], "unset") == 0) {
        if (left != 2)
            return wrong_use("unset takes a port name");
        const unsigned port = port_argument(words[1]);
        if (chosen.force || chosen.echo)
            return wrong_use(chosen.force ? "--force goes with set" : "--echo goes with set");
        return port == 0 ? wrong_use(NULL) : unset_port(port, chosen.system);
    }
    /* A status of 0 or more means that the system's own command ran; a negative one leaves the
       word unknown. */
    const int own = ports_own_command(left, words, &chosen, wrong_use);
    return own >= 0 ? own : wrong_use("unknown command");
}
