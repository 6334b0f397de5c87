/* velorin-ports set and unset: one name's line in the user's or the system's ports file. */
#ifndef VELORIN_PORTS_SET_COMMAND_H
#define VELORIN_PORTS_SET_COMMAND_H

#include "serial_devices.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when path can stand in a ports file as it is: absolute, no blanks, no '#', no control
 * characters (C0, DEL, and C1 in UTF-8); else 0, told on standard error. */
int usable_path(const char *path);

/* Give the exit status; tell what they did on standard output, what went wrong on standard
 * error. set_port takes a usable path; one that is there and is no terminal is refused (2)
 * unless force is set. A device's kernel name is written as its by-id name, when devices lists
 * one. With echo the line ends in the word echo (the adapter echoes what is sent); without it
 * the word goes, and that is said when the old line had it. */
int set_port(unsigned port, const char *path, int system, int force, int echo,
             serial_source devices);
int unset_port(unsigned port, int system);

#ifdef __cplusplus
}
#endif

#endif
