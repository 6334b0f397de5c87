/*
 * Records what kind of terminal an open descriptor is, and later judges from a path alone, without
 * opening it, whether that device is there again. The kind is settled at identification,
 * pseudo-terminal first, then USB, then plain node, and both later checks switch on it, so a field
 * belonging to another kind must not be relied on. The check by path comes before a reopen; the
 * check of two identities needs the device opened and identified a second time.
 */
#include "device_identity.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

/* Unix 98 pseudo-terminal slaves: majors 136 to 143. */
static int is_pseudo_terminal(dev_t node)
{
    return major(node) >= 136 && major(node) <= 143;
}

/* The first line of a sysfs attribute, without its line end; "" when it cannot be read. */
static void read_attribute(const char *folder, const char *name, char *value, size_t capacity)
{
    /* Holds a folder of full PATH_MAX length plus the slash and idProduct, the longest name asked
       for. */
    char path[PATH_MAX + 32];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    value[0] = '\0';
    FILE *file = fopen(path, "re");
    if (file == NULL)
        return;
    if (fgets(value, (int)capacity, file) == NULL)
        value[0] = '\0';
    fclose(file);
    value[strcspn(value, "\n")] = '\0';
}

/* "vendor:product serial" of the USB device above the tty node, walking up from the tty's device
 * (the USB identity sits on the USB device above the interface); 0 when it is not on USB. */
static int usb_identity(const char *sysfs, dev_t node, char *text, size_t capacity)
{
    char link[PATH_MAX];
    char folder[PATH_MAX];
    char devices[PATH_MAX];
    /* For node 188:0 under /sys this is /sys/dev/char/188:0/device, a link. realpath() turns it
       into the real folder below /sys/devices, so that cutting off the last part of the path
       really goes up to the parent device. */
    snprintf(link, sizeof link, "%s/dev/char/%u:%u/device", sysfs, major(node), minor(node));
    const int devices_length = snprintf(devices, sizeof devices, "%s/devices/", sysfs);
    if (devices_length <= 0 || (size_t)devices_length >= sizeof devices || realpath(link, folder) == NULL)
        return 0;
    /* The prefix ends in a slash, so the climb stops once folder is cut down to /sys/devices
       itself. A sysfs path that is not canonical would never match what realpath() returned, and
       every adapter would count as not on USB. */
    for (int depth = 0; depth < 8 && strncmp(folder, devices, (size_t)devices_length) == 0; ++depth) {
        char vendor[16];
        read_attribute(folder, "idVendor", vendor, sizeof vendor);
        if (vendor[0] != '\0') {
            char product[16], serial[128];
            read_attribute(folder, "idProduct", product, sizeof product);
            read_attribute(folder, "serial", serial, sizeof serial);
            /* Gives for example "1a2b:3c4d X17". At most 4 + 1 + 4 + 1 + 127 characters and the
               end byte, 138 in all, so it fits the 192 bytes of the usb field uncut. */
            snprintf(text, capacity, "%.4s:%.4s %s", vendor, product,
                     serial[0] != '\0' ? serial : "(no serial number)");
            return 1;
        }
        char *slash = strrchr(folder, '/');
        if (slash == NULL)
            break;
        *slash = '\0';
    }
    return 0;
}

int elexs_identify_device(const char *path, int fd, struct elexs_device_identity *identity)
{
    return elexs_identify_device_under("/sys", path, fd, identity);
}

int elexs_identify_device_under(const char *sysfs, const char *path, int fd,
                                struct elexs_device_identity *identity)
{
    memset(identity, 0, sizeof *identity);
    struct stat opened;
    if (fstat(fd, &opened) != 0)
        return errno;
    /* Taken from the descriptor, not the path, so it is the device really opened even if the name
       has changed since. */
    identity->node = opened.st_rdev;
    if (is_pseudo_terminal(opened.st_rdev)) {
        struct stat name;
        /* lstat() looks at the name itself, where fstat() above saw the terminal behind it. Only a
           link in the last part of the path counts; if lstat() fails, the terminal is treated as
           named directly and is never taken for the same device again. */
        if (lstat(path, &name) == 0 && S_ISLNK(name.st_mode)) {
            identity->kind = ELEXS_DEVICE_LINKED_PSEUDO_TERMINAL;
            /* Both are kept because a link removed and made again can receive the old inode
               number; its change time then still tells the two apart. */
            identity->link_inode = name.st_ino;
            identity->link_changed = name.st_ctim;
        } else {
            identity->kind = ELEXS_DEVICE_PSEUDO_TERMINAL;
        }
    } else if (usb_identity(sysfs, opened.st_rdev, identity->usb, sizeof identity->usb)) {
        identity->kind = ELEXS_DEVICE_USB;
    } else {
        identity->kind = ELEXS_DEVICE_NODE;
    }
    return 0;
}

int elexs_identity_matches(const struct elexs_device_identity *identity,
                           const struct elexs_device_identity *opened)
{
    switch (identity->kind) {
    case ELEXS_DEVICE_NODE:
        return opened->kind == ELEXS_DEVICE_NODE && opened->node == identity->node;
    case ELEXS_DEVICE_USB:
        return opened->kind == ELEXS_DEVICE_USB && strcmp(opened->usb, identity->usb) == 0;
    /* The kind alone decides: a link made anew has another inode or change time, and may lead to
       another terminal number, so comparing those would refuse the very return that is waited for. */
    case ELEXS_DEVICE_LINKED_PSEUDO_TERMINAL:
        return opened->kind == ELEXS_DEVICE_LINKED_PSEUDO_TERMINAL;
    case ELEXS_DEVICE_PSEUDO_TERMINAL:
        break;
    }
    return 0;
}

int elexs_same_device(const struct elexs_device_identity *identity, const char *path, char *why,
                      size_t why_capacity)
{
    return elexs_same_device_under("/sys", identity, path, why, why_capacity);
}

int elexs_same_device_under(const char *sysfs, const struct elexs_device_identity *identity,
                            const char *path, char *why, size_t why_capacity)
{
    why[0] = '\0';
    if (identity->kind == ELEXS_DEVICE_PSEUDO_TERMINAL) {
        snprintf(why, why_capacity,
                 "it was a pseudo-terminal whose far end has gone, and its number goes to the "
                 "next terminal any program opens");
        return 0;
    }
    struct stat now;
    /* stat() follows links, so a link whose terminal is gone also ends here. Any failure counts as
       nothing there yet, with why left empty. */
    if (stat(path, &now) != 0)
        return -1;
    if (!S_ISCHR(now.st_mode)) {
        snprintf(why, why_capacity, "what is there now is not a serial device");
        return 0;
    }
    switch (identity->kind) {
    case ELEXS_DEVICE_LINKED_PSEUDO_TERMINAL: {
        struct stat link;
        if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) {
            snprintf(why, why_capacity, "the link to the pseudo-terminal was replaced by a device");
            return 0;
        }
        /* One difference is enough. A link with the same inode and seconds but other nanoseconds
           is a new one. */
        const int made_anew = link.st_ino != identity->link_inode
                              || link.st_ctim.tv_sec != identity->link_changed.tv_sec
                              || link.st_ctim.tv_nsec != identity->link_changed.tv_nsec;
        if (made_anew)
            return 1;
        snprintf(why, why_capacity,
                 "the link still leads to the pseudo-terminal that was lost, whose number now "
                 "belongs to another program");
        return 0;
    }
    case ELEXS_DEVICE_USB: {
        char usb[sizeof identity->usb];
        if (!usb_identity(sysfs, now.st_rdev, usb, sizeof usb)) {
            snprintf(why, why_capacity, "the device there now is not the USB adapter %s",
                     identity->usb);
            return 0;
        }
        /* The node number is not compared: an adapter that comes back under another minor is still
           the same if its text is equal. */
        if (strcmp(usb, identity->usb) != 0) {
            snprintf(why, why_capacity, "the USB adapter there now (%s) is not the one lost (%s)",
                     usb, identity->usb);
            return 0;
        }
        return 1;
    }
    case ELEXS_DEVICE_NODE:
        if (now.st_rdev == identity->node)
            return 1;
        snprintf(why, why_capacity, "another device node (%u:%u) is there now, not %u:%u",
                 major(now.st_rdev), minor(now.st_rdev), major(identity->node),
                 minor(identity->node));
        return 0;
    case ELEXS_DEVICE_PSEUDO_TERMINAL:
        /* Answered before the stat() above, so the switch never gets here with this kind. */
        break;
    }
    return 0;
}
