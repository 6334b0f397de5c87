#include "set_command.h"

#include "atomic_file.h"
#include "device_probe.h"
#include "files.h"
#include "mapping_edit.h"
#include "port_names.h"
#include "ports_words.h"
#include "setting_file.h"
#include "setting_text.h"
#include "text.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct target {
    char path[ELEXS_PATH_CAPACITY];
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
        fprintf(stderr, "velorin-ports: %s\n", ports_no_user_folder_text);
        return 0;
    }
    return 1;
}

static void tell_write_failure(const struct target *target, int failure, const char *again)
{
    fprintf(stderr, "velorin-ports: cannot write %s: %s\n", target->path, strerror(failure));
    if (target->system && (failure == EACCES || failure == EPERM || failure == EROFS))
        tell_system_file_needs(again);
}

/* A ports file that is a link keeps it: the file it leads to took the change, and is named. Looked
 * up again once written: a link to a file not there before can be named plainly only now. */
static void tell_linked_file(const char *path)
{
    char *linked = elexs_link_target(path);
    if (linked != NULL)
        printf("%s is a symbolic link; the change is in the file it leads to, %s\n", path, linked);
    free(linked);
}

enum { LOCK_WAIT_MS = 10000 };

/* The file's text with the edit applied, into *edited, in the encoding the file was in (a file
 * Notepad or PowerShell wrote stays one they read back as it was); 0 or the exit status. */
static int edit_file(const struct target *target, unsigned port, const char *path, int echo,
                     struct edited_text *edited)
{
    *edited = (struct edited_text){NULL, 0, 0, 0, 0};
    char *text = NULL;
    size_t size = 0;
    int encoding = ELEXS_SETTING_UTF8;
    const int read = elexs_read_setting_file(target->path, &text, &size, &encoding);
    if (read != 0 && read != ENOENT) {
        fprintf(stderr, "velorin-ports: cannot read %s: %s\n", target->path,
                elexs_setting_read_failure_text(read));
        return 1;
    }
    if (read == ENOENT && path == NULL)
        return 0;
    *edited = path != NULL ? mapping_edit_set(text, size, port, path, echo)
                           : mapping_edit_unset(text, size, port);
    free(text);
    if (edited->text != NULL) {
        char *encoded = NULL;
        size_t encoded_size = 0;
        elexs_encode_setting_text(edited->text, edited->size, (enum elexs_setting_encoding)encoding,
                                  &encoded, &encoded_size);
        free(edited->text);
        edited->text = encoded;
        edited->size = encoded_size;
    }
    if (edited->text == NULL) {
        fprintf(stderr, "velorin-ports: out of memory\n");
        return 1;
    }
    return 0;
}

/* Reads the file, applies the edit and puts the result in place, all under the file's lock, so
 * that a change made at the same time is read before this one is written; 0 or the exit status.
 * An unset that finds nothing to take out leaves the file, and its folder, as they are. */
static int rewrite(const struct target *target, unsigned port, const char *path, int echo,
                   struct edited_text *edited, const char *again)
{
    /* Empty until the file is read: a folder or lock that fails first leaves nothing to free. */
    *edited = (struct edited_text){NULL, 0, 0, 0, 0};
    if (path == NULL) {
        const int status = edit_file(target, port, NULL, 0, edited);
        if (status != 0 || edited->removed == 0)
            return status;
        free(edited->text); /* read again under the lock */
        *edited = (struct edited_text){NULL, 0, 0, 0, 0};
    }
    int failure = path != NULL ? make_parent_folders(target->path, target->system ? 0755 : 0700)
                               : 0;
    /* The lock goes beside the file that is written, where a link leads: two technicians who
     * reach one shared file through links of their own take turns with it as well. */
    char *written = failure == 0 ? elexs_link_target(target->path) : NULL;
    if (failure == 0 && written == NULL)
        failure = ENOMEM;
    steps_handle lock = STEPS_NO_HANDLE;
    if (failure == 0)
        failure = lock_beside(written, LOCK_WAIT_MS, &lock);
    if (failure == EWOULDBLOCK)
        fprintf(stderr, "velorin-ports: another velorin-ports has been changing %s for %d s (it "
                        "holds %s.lock); try again when it is done\n",
                target->path, LOCK_WAIT_MS / 1000, written);
    else if (failure != 0)
        tell_write_failure(target, failure, again);
    free(written);
    if (failure != 0)
        return 1;
    int status = edit_file(target, port, path, echo, edited);
    if (status == 0 && (path != NULL || edited->removed > 0)) {
        failure = elexs_replace_file(target->path, edited->text, edited->size, 0644);
        if (failure != 0) {
            tell_write_failure(target, failure, again);
            status = 1;
        } else if (is_symbolic_link(target->path)) {
            tell_linked_file(target->path);
        }
    }
    release_lock(lock);
    return status;
}

/* A C0 control byte, DEL, or a C1 control character (U+0080 to U+009F, in UTF-8 0xC2 and a byte
 * 0x80 to 0x9F): a terminal acts on them when the path is shown. The bytes 0x80 to 0x9F alone
 * are no such thing: they end many a letter, e.g. the Cyrillic ones. */
static int holds_control_character(const char *path)
{
    for (const unsigned char *p = (const unsigned char *)path; *p != '\0'; ++p) {
        if (*p < 0x20 || *p == 0x7f || (*p == 0xc2 && p[1] >= 0x80 && p[1] <= 0x9f))
            return 1;
    }
    return 0;
}

int usable_path(const char *path)
{
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_escape(path, shown, sizeof shown);
    if (holds_control_character(path)) {
        fprintf(stderr, "velorin-ports: the path \"%s\" holds a control character; a ports file "
                        "cannot hold one\n",
                shown);
        return 0;
    }
    if (!elexs_is_device_name(path, strlen(path))) {
        tell_not_a_device_name(path);
        return 0;
    }
    if (strlen(path) > ELEXS_PORTS_PATH_LIMIT) {
        fprintf(stderr, "velorin-ports: the path is longer than %d bytes\n",
                ELEXS_PORTS_PATH_LIMIT);
        return 0;
    }
    if (strpbrk(path, " #") != NULL) {
        fprintf(stderr, "velorin-ports: a path in a ports file cannot hold blanks or '#'; make a "
                        "link without them, e.g. with a udev rule\n");
        return 0;
    }
    return 1;
}

int refused_device(unsigned port, const char *path)
{
    const char *kind;
    int failure;
    if (probe_device(path, &kind, &failure) != DEVICE_NO_PORT)
        return 0;
    fprintf(stderr, "velorin-ports: %s is %s, not a serial device (a terminal): every open of "
                    "COM%u would refuse it; give --force to write it all the same\n",
            path, kind, port);
    return 2;
}

static void note_if_missing(unsigned port, const char *path)
{
    const char *kind;
    int failure;
    const enum device_presence presence = probe_device(path, &kind, &failure);
    if (presence == DEVICE_MISSING)
        printf("note: %s is not there now; COM%u opens it once it is\n", path, port);
    else if (presence == DEVICE_UNKNOWN)
        printf("note: %s cannot be looked at now (%s); COM%u opens it if it is a serial "
               "device\n",
               path, strerror(failure), port);
}

static void note_what_goes_first(unsigned port, const struct target *target)
{
    char variable[32];
    elexs_port_variable(port, variable, sizeof variable);
    const char *value = getenv(variable);
    if (value != NULL && value[0] != '\0')
        printf("note: %s is set here (to %s) and goes before the ports files\n", variable, value);
    elexs_echo_variable(port, variable, sizeof variable);
    value = getenv(variable);
    if (value != NULL && value[0] != '\0')
        printf("note: %s is set here (to %s) and goes before the word echo of the ports files\n",
               variable, value);
    if (!target->system)
        return;
    struct elexs_port_origin origin;
    char path[ELEXS_PATH_CAPACITY];
    elexs_resolve_port(port, path, sizeof path, &origin);
    if (origin.kind == ELEXS_FROM_USER_FILE) {
        char source[ELEXS_PATH_CAPACITY + 64];
        elexs_describe_origin(port, &origin, source, sizeof source);
        printf("note: your own ports file maps COM%u too (%s) and goes first for you\n", port,
               source);
    }
}

int set_mapping(unsigned port, const char *typed, const char *chosen, int system, int echo)
{
    struct target target;
    if (!find_target(system, &target))
        return 1;
    char again[ELEXS_PATH_CAPACITY + 64];
    snprintf(again, sizeof again, "set COM%u %s%s --system", port, typed, echo ? " --echo" : "");
    if (system && !may_write_system_file()) {
        tell_system_file_needs(again);
        return 1;
    }
    struct edited_text edited;
    const int status = rewrite(&target, port, chosen, echo, &edited, again);
    const int had_echo = edited.had_echo;
    free(edited.text);
    if (status != 0)
        return status;
    printf("COM%u -> %s%s, in %s\n", port, chosen,
           echo ? " (its adapter echoes what is sent: the echo is taken off the line)" : "",
           target.path);
    if (had_echo && !echo)
        printf("note: the word echo of COM%u's old line is gone; give --echo to keep it, for an "
               "adapter that echoes what it sends\n",
               port);
    note_if_missing(port, chosen);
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
    if (system && !may_write_system_file()) {
        tell_system_file_needs(again);
        return 1;
    }
    struct edited_text edited;
    const int status = rewrite(&target, port, NULL, 0, &edited, again);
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
