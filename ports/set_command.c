#include "set_command.h"

#include "atomic_file.h"
#include "mapping_edit.h"
#include "port_names.h"
#include "serial_devices.h"

#include <errno.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>


struct target {
    char path[ELEXS_DEVICE_PATH_CAPACITY];
    int system;
};

static int find_target(int system, struct target *target)
{
    target->system = system;
    if (system)
        elexs_system_ports_file(target->path, sizeof target->path);
    else
        elexs_user_ports_file(target->path, sizeof target->path);
    if (target->path[0] == '\0') {
        fprintf(stderr, "velorin-ports: there is no place for your ports file: set HOME (or "
                        "XDG_CONFIG_HOME) to your home folder\n");
        return 0;
    }
    return 1;
}

static void tell_write_failure(const struct target *target, int failure, const char *again)
{
    fprintf(stderr, "velorin-ports: cannot write %s: %s\n", target->path, strerror(failure));
    if (target->system && (failure == EACCES || failure == EPERM || failure == EROFS))
        fprintf(stderr, "velorin-ports: the system's ports file needs root: sudo velorin-ports %s\n",
                again);
}

/* Reads the file, applies the edit and puts the result in place; 0 or the exit status. */
static int rewrite(const struct target *target, unsigned port, const char *path,
                   struct edited_text *edited, const char *again)
{
    char *text = NULL;
    size_t size = 0;
    const int read = elexs_read_ports_text(target->path, &text, &size);
    if (read != 0 && read != ENOENT) {
        fprintf(stderr, "velorin-ports: cannot read %s: %s\n", target->path,
                elexs_ports_read_failure_text(read));
        return 1;
    }
    if (read == ENOENT && path == NULL) {
        free(text);
        *edited = (struct edited_text){NULL, 0, 0, 0};
        return 0;
    }
    *edited = path != NULL ? mapping_edit_set(text, size, port, path)
                           : mapping_edit_unset(text, size, port);
    free(text);
    if (edited->text == NULL) {
        fprintf(stderr, "velorin-ports: out of memory\n");
        return 1;
    }
    if (path == NULL && edited->removed == 0)
        return 0; /* nothing to change: the file stays as it is */

    struct stat link;
    const int was_link = lstat(target->path, &link) == 0 && S_ISLNK(link.st_mode);
    int failure = make_parent_folders(target->path, target->system ? 0755 : 0700);
    if (failure == 0)
        failure = replace_file(target->path, edited->text, edited->size);
    if (failure != 0) {
        tell_write_failure(target, failure, again);
        return 1;
    }
    if (was_link)
        printf("%s was a symbolic link; it is now a file of its own\n", target->path);
    return 0;
}

int usable_path(const char *path)
{
    if (path[0] != '/') {
        fprintf(stderr, "velorin-ports: \"%s\" is not an absolute path (it must start with /)\n",
                path);
        return 0;
    }
    if (strlen(path) > ELEXS_PORTS_PATH_LIMIT) {
        fprintf(stderr, "velorin-ports: the path is longer than %d bytes\n",
                ELEXS_PORTS_PATH_LIMIT);
        return 0;
    }
    for (const unsigned char *p = (const unsigned char *)path; *p != '\0'; ++p) {
        if (*p <= ' ' || *p == 0x7f || *p == '#') {
            fprintf(stderr, "velorin-ports: a path in a ports file cannot hold blanks, control "
                            "characters or '#'; make a link without them, e.g. with a udev rule\n");
            return 0;
        }
    }
    return 1;
}

static void note_what_goes_first(unsigned port, const struct target *target)
{
    char variable[32];
    elexs_port_variable(port, variable, sizeof variable);
    const char *value = getenv(variable);
    if (value != NULL && value[0] != '\0')
        printf("note: %s is set here (to %s) and goes before the ports files\n", variable, value);
    if (!target->system)
        return;
    struct elexs_port_origin origin;
    char path[ELEXS_DEVICE_PATH_CAPACITY];
    elexs_resolve_port(port, path, sizeof path, &origin);
    if (origin.kind == ELEXS_FROM_USER_FILE) {
        char source[ELEXS_DEVICE_PATH_CAPACITY + 64];
        elexs_describe_origin(port, &origin, source, sizeof source);
        printf("note: your own ports file maps COM%u too (%s) and goes first for you\n", port,
               source);
    }
}

int set_port(unsigned port, const char *path, int system)
{
    /* ttyUSB and ttyACM numbers follow the order the adapters were found in; the by-id name of
     * the same adapter stays when that order changes. */
    char by_id[SERIAL_NAME_CAPACITY];
    const char *chosen = path;
    if ((fnmatch("/dev/ttyUSB[0-9]*", path, 0) == 0 || fnmatch("/dev/ttyACM[0-9]*", path, 0) == 0)
        && serial_by_id_name(path, by_id, sizeof by_id) && usable_path(by_id)) {
        chosen = by_id;
        printf("using %s for %s: the same device, under a name that stays when the USB order "
               "changes\n",
               chosen, path);
    }

    struct target target;
    if (!find_target(system, &target))
        return 1;
    char again[ELEXS_DEVICE_PATH_CAPACITY + 64];
    snprintf(again, sizeof again, "set COM%u %s --system", port, path);
    struct edited_text edited;
    const int status = rewrite(&target, port, chosen, &edited, again);
    free(edited.text);
    if (status != 0)
        return status;
    printf("COM%u -> %s, in %s\n", port, chosen, target.path);
    if (access(chosen, F_OK) != 0)
        printf("note: %s is not there now; COM%u opens it once it is\n", chosen, port);
    note_what_goes_first(port, &target);
    return 0;
}

int unset_port(unsigned port, int system)
{
    struct target target;
    if (!find_target(system, &target))
        return 1;
    char again[64];
    snprintf(again, sizeof again, "unset COM%u --system", port);
    struct edited_text edited;
    const int status = rewrite(&target, port, NULL, &edited, again);
    const unsigned removed = edited.removed;
    free(edited.text);
    if (status != 0)
        return status;
    if (removed == 0)
        printf("COM%u is not mapped in %s; nothing changed\n", port, target.path);
    else
        printf("COM%u removed from %s\n", port, target.path);
    return 0;
}
