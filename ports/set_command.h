/* velorin-ports set and unset: one name's line in the user's or the system's ports file. */
#ifndef VELORIN_PORTS_SET_COMMAND_H
#define VELORIN_PORTS_SET_COMMAND_H

#include "serial_devices.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when path can stand in a ports file as it is: a device's name as the library takes one
 * (absolute; on Windows a COM port), no blanks, no '#', no control characters (C0, DEL, and C1
 * in UTF-8); else 0, told on standard error. */
int usable_path(const char *path);

/* 2 when path is there and is something every open refuses, told with what it is; else 0. */
int refused_device(unsigned port, const char *path);

/* Writes "COM<port> <chosen>" (typed: the device as it was given, for the command said again
 * after a refused write), and tells what was written and what to know about it; gives the exit
 * status. */
int set_mapping(unsigned port, const char *typed, const char *chosen, int system, int echo);

/* Give the exit status; tell what they did on standard output, what went wrong on standard
 * error. set_port takes a usable path; one that is there and is no terminal is refused (2)
 * unless force is set. A device's kernel name is written as its by-id name, when devices lists
 * one. With echo the line ends in the word echo (the adapter echoes what is sent); without it
 * the word goes, and that is said when the old line had it. */
int set_port(unsigned port, const char *path, int system, int force, int echo,
             serial_source devices); /* Linux: set_by_id.c */
int unset_port(unsigned port, int system);

#ifdef __cplusplus
}
#endif

#endif
