/* What is at a device's name now, for set: there, missing, or something every open refuses.
 * Told without opening it on POSIX (an open can raise DTR and RTS and reset some devices). One
 * implementation per system (posix/, windows/). */
#ifndef VELORIN_PORTS_DEVICE_PROBE_H
#define VELORIN_PORTS_DEVICE_PROBE_H

enum device_presence {
    DEVICE_THERE,
    DEVICE_MISSING,
    DEVICE_NO_PORT, /* there, but no serial device: *kind says what it is ("a regular file") */
    DEVICE_UNKNOWN  /* cannot be looked at: *failure is the errno value */
};

enum device_presence probe_device(const char *path, const char **kind, int *failure);

/* 1 when path itself is a symbolic link. */
int is_symbolic_link(const char *path);

#endif
