/* What a port's device was when the line was opened, so that a reopen after a loss reaches that
 * device again and never a stranger that the kernel gave the same name or number. Told from the
 * node and from sysfs, without opening anything: an open can flush a terminal's input, and
 * opening a serial port can raise its modem lines. */
#ifndef ELEXS_DEVICE_IDENTITY_H
#define ELEXS_DEVICE_IDENTITY_H

#include <sys/types.h>
#include <time.h>

enum elexs_device_kind {
    /* A built-in or other fixed port: the same device node is the same device. */
    ELEXS_DEVICE_NODE,
    /* A USB adapter: whatever node the kernel gives it, it is known by the vendor, product and
     * serial number sysfs lists for it. */
    ELEXS_DEVICE_USB,
    /* A pseudo-terminal named directly: once its far end has gone, its number goes to whoever
     * opens the next terminal, so it never comes back as the same device. */
    ELEXS_DEVICE_PSEUDO_TERMINAL,
    /* A pseudo-terminal behind a symbolic link: it comes back when whoever made the link makes
     * it anew (as the device simulator does when it plugs in again), never as the old link to
     * a terminal number that a stranger may now have. */
    ELEXS_DEVICE_LINKED_PSEUDO_TERMINAL
};

struct elexs_device_identity {
    enum elexs_device_kind kind;
    dev_t node;
    char usb[192]; /* "vendor:product serial", for ELEXS_DEVICE_USB */
    /* The link itself, for ELEXS_DEVICE_LINKED_PSEUDO_TERMINAL. */
    ino_t link_inode;
    struct timespec link_changed;
};

#ifdef __cplusplus
extern "C" {
#endif

/* The identity of the device that path leads to, fd being that device opened; 0, or an errno
 * value. */
int elexs_identify_device(const char *path, int fd, struct elexs_device_identity *identity);

/* Whether path leads to the device of identity now. 1: the same device; 0: not (the reason in
 * words into why, for the operator); -1: nothing is there yet. */
int elexs_same_device(const struct elexs_device_identity *identity, const char *path, char *why,
                      size_t why_capacity);

/* Whether the device opened, identified as opened, is the one identity stands for (for a
 * pseudo-terminal behind a link: that it is a pseudo-terminal again). */
int elexs_identity_matches(const struct elexs_device_identity *identity,
                           const struct elexs_device_identity *opened);

/* elexs_identify_device and elexs_same_device with sysfs at sysfs (a canonical path, no slash at
 * the end) instead of /sys: a folder laid out as sysfs is, so that a test can put another USB
 * adapter behind the same node. */
int elexs_identify_device_under(const char *sysfs, const char *path, int fd,
                                struct elexs_device_identity *identity);
int elexs_same_device_under(const char *sysfs, const struct elexs_device_identity *identity,
                            const char *path, char *why, size_t why_capacity);

#ifdef __cplusplus
}
#endif

#endif
