/* What main.c's commands do on each system (posix/commands.c, windows/commands.c): the usage,
 * the listing, set, and a system's commands of its own. The command line's rules, the port
 * names' and the devices' rules and the file's edit are the same on both. */
#ifndef VELORIN_PORTS_PLATFORM_H
#define VELORIN_PORTS_PLATFORM_H

struct ports_options {
    int system;
    int force;
    int echo;
};

extern const char ports_usage[];

/* Before anything is written (Windows: the console's output in UTF-8 while the tool runs). */
void ports_start(void);

/* The listing; set with a usable path (usable_path); both give the exit status. */
int ports_list(void);
int ports_set(unsigned port, const char *path, const struct ports_options *options);

/* A command of this system's own, words[0] and the left - 1 words after it: the exit status,
 * or -1 when words[0] is none. misuse(what) tells a wrong use and gives its status. */
int ports_own_command(int left, char **words, const struct ports_options *options,
                      int (*misuse)(const char *what));

#endif
