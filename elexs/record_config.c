/*
 * Works out the record's setting from two small text files and the environment. Each file is read
 * and parsed on its own into a setting that says which lines it had; the two are then merged, key
 * by key, with the user's lines before the system's. Bad lines are told on the way through a
 * visitor that the parser calls. What was told last is remembered between calls as one hash per
 * file, so a second reading of unchanged files gives the same setting but no second round of
 * messages.
 */
#include "record_config.h"

#include "port_names.h"
#include "report.h"
#include "text.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

enum { BAD_LINES_TOLD = 5 };

static const char system_dir[] = "/etc/elexs";

/* A path that does not fit becomes "", since one cut short could name some other file or folder;
   callers take "" to mean that there is none. The format must hold exactly one %s. */
static void put(char *path, size_t capacity, const char *format, const char *folder)
{
    const int needed = snprintf(path, capacity, format, folder);
    if ((needed < 0 || (size_t)needed >= capacity) && capacity > 0)
        path[0] = '\0';
}

void elexs_user_record_file(char *path, size_t capacity)
{
    const char *config = getenv("XDG_CONFIG_HOME");
    const char *home = getenv("HOME");
    if (config != NULL && config[0] == '/')
        put(path, capacity, "%s/elexs/record", config);
    else if (home != NULL && home[0] != '\0')
        put(path, capacity, "%s/.config/elexs/record", home);
    else if (capacity > 0)
        path[0] = '\0';
}

void elexs_system_setting_dir(char *path, size_t capacity)
{
    /* For the tests only, which cannot write /etc. Not read in a set-user-ID program. */
    const char *stand_in = secure_getenv("ELEXS_SYSTEM_DIR_FOR_TESTS");
    put(path, capacity, "%s", stand_in != NULL && stand_in[0] != '\0' ? stand_in : system_dir);
}

void elexs_system_record_file(char *path, size_t capacity)
{
    char dir[ELEXS_DEVICE_PATH_CAPACITY];
    elexs_system_setting_dir(dir, sizeof dir);
    put(path, capacity, "%s/record", dir);
}

void elexs_default_record_folder(char *path, size_t capacity)
{
    const char *state = getenv("XDG_STATE_HOME");
    const char *home = getenv("HOME");
    if (state != NULL && state[0] == '/')
        put(path, capacity, "%s/elexs", state);
    else if (home != NULL && home[0] != '\0')
        put(path, capacity, "%s/.local/state/elexs", home);
    else if (capacity > 0)
        path[0] = '\0';
}

/* FNV-1a over a file's name and content: what was told about, so that it is told once. */
static uint64_t fingerprint(uint64_t hash, const void *data, size_t size)
{
    /* Calls are chained by passing the last result back in as hash, so name, content or error
       number all count towards one value. */
    const unsigned char *bytes = data;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211u;
    return hash;
}

/* One memory per file: the user's and the system's. */
static uint64_t told[2];

struct telling {
    const char *shown;
    int telling;
    unsigned bad;
};

/* Counts on past BAD_LINES_TOLD without reporting, because read_file needs the whole number for
   its closing message: with 7 bad lines, 5 are told one by one and then "2 more" follows. */
static void tell_line(const struct elexs_record_line *line, void *context)
{
    struct telling *telling = context;
    const char *error = elexs_record_line_error_text(line->kind);
    if (!telling->telling || error == NULL)
        return;
    if (++telling->bad > BAD_LINES_TOLD)
        return;
    if (line->kind == ELEXS_RECORD_DUPLICATE)
        elexs_report("%s:%u: %s (on line %u); this line is ignored", telling->shown, line->number,
                     error, line->first_number);
    else
        elexs_report("%s:%u: %s; this line is ignored", telling->shown, line->number, error);
}

/* *setting from file; a missing or unreadable file says nothing. */
static void read_file(const char *file, int system, struct elexs_record_file_setting *setting)
{
    memset(setting, 0, sizeof *setting);
    if (file[0] == '\0')
        return;
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_escape(file, shown, sizeof shown);

    /* A file that cannot even be reached (a home folder closed to this user, as for a daemon
     * running as nobody) is no setting, as a missing one. */
    struct stat info;
    if (stat(file, &info) != 0) {
        /* Forgetting what was told means that a file which goes away and comes back with the same
           bad lines is told about again. */
        told[system] = 0;
        return;
    }
    char *text = NULL;
    size_t size = 0;
    const int failure = elexs_read_ports_text(file, &text, &size);
    /* The name's ending NUL is hashed too, which keeps name and content apart: "ab" with "c" does
       not feed in the same bytes as "a" with "bc". */
    uint64_t print = fingerprint(14695981039346656037u, file, strlen(file) + 1);
    if (failure == ENOENT) {
        told[system] = 0;
        return;
    }
    if (failure != 0) {
        /* With the failure in the hash, the same failure stays quiet at the next reading, while a
           different one, or content that can be read again, counts as new. */
        print = fingerprint(print, &failure, sizeof failure);
        if (told[system] != print)
            elexs_report("cannot read the record's setting %s: %s; it is skipped", shown,
                         elexs_ports_read_failure_text(failure));
        told[system] = print;
        return;
    }
    print = fingerprint(print, text, size);
    /* Compared before told is overwritten on the next line; the other way round nothing would ever
       be told. The file is parsed even when nothing is to be told, as its setting is needed each
       time. */
    struct telling telling = {shown, told[system] != print, 0};
    told[system] = print;
    elexs_record_read_setting(text, size, system, setting, tell_line, &telling);
    if (telling.telling && telling.bad > BAD_LINES_TOLD)
        elexs_report("%s: %u more bad lines are ignored", shown, telling.bad - BAD_LINES_TOLD);
    free(text);
}

void elexs_read_record_config(struct elexs_record_config *config)
{
    memset(config, 0, sizeof *config);
    char user_file[ELEXS_DEVICE_PATH_CAPACITY];
    char system_file[ELEXS_DEVICE_PATH_CAPACITY];
    elexs_user_record_file(user_file, sizeof user_file);
    elexs_system_record_file(system_file, sizeof system_file);

    struct elexs_record_file_setting user, system;
    read_file(user_file, 0, &user);
    read_file(system_file, 1, &system);

    /* Switch and limit are chosen separately, so they can come from different files: a user file
       with only "limit 2G" beside a system file with "record on" gives a record that is on with
       the user's 2G. With no switch in either, the memset above leaves it off, with origin
       ELEXS_RECORD_FROM_NOTHING. */
    if (user.has_switch) {
        config->on = user.on;
        config->origin = ELEXS_RECORD_FROM_USER;
        put(config->setting_file, sizeof config->setting_file, "%s", user_file);
        config->setting_line = user.switch_line;
    } else if (system.has_switch) {
        config->on = system.on;
        config->origin = ELEXS_RECORD_FROM_SYSTEM;
        put(config->setting_file, sizeof config->setting_file, "%s", system_file);
        config->setting_line = system.switch_line;
    }
    config->limit = user.has_limit     ? user.limit
                    : system.has_limit ? system.limit
                                       : ELEXS_RECORD_DEFAULT_LIMIT;
    /* system.has_folder is not looked at, as the parser turns a folder line in the system's file
       into an error. */
    if (user.has_folder)
        put(config->folder, sizeof config->folder, "%s", user.folder);
    else
        elexs_default_record_folder(config->folder, sizeof config->folder);
}
