/* velorin-ports set and unset: one name's line in the user's or the system's ports file. */
#ifndef VELORIN_PORTS_SET_COMMAND_H
#define VELORIN_PORTS_SET_COMMAND_H

/* Gives the exit status; tells what it did on standard output, what went wrong on standard
 * error. path is checked here: 2 when it cannot stand in a ports file. */
int set_port(unsigned port, const char *path, int system);
int unset_port(unsigned port, int system);

#endif
