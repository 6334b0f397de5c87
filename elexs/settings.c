/*
 * Works out the read wait from the environment, and the record's configuration from the user's and
 * the system's setting files. Each record file is read into a struct of its own, and the values
 * are then chosen one by one, so the switch may come from one file and the limit from the other. A
 * missing or unreachable file counts as one that sets nothing. The last bad read wait is
 * remembered between calls, to keep its warning from repeating.
 */
#include "settings.h"

#include "files.h"
#include "machine_file.h"
#include "record_setting.h"
#include "report.h"
#include "setting_file.h"
#include "setting_telling.h"
#include "text.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Takes digits only: a sign, a blank or a unit makes the text invalid, while leading zeros pass,
   so "0100" is 100. *ms is written only after the last check. */
int elexs_parse_read_timeout(const char *text, int *ms)
{
    if (text == NULL || *text == '\0')
        return 0;
    long value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        value = value * 10 + (*p - '0');
        if (value > ELEXS_MAX_READ_TIMEOUT_MS)
            return 0; /* also stops the sum long before it could overflow */
    }
    if (value < 1)
        return 0;
    *ms = (int)value;
    return 1;
}

/* The bad value last warned about, so a program that opens two ports in a row with the same
 * setting gets one warning, not one per open. */
static char warned_value[ELEXS_ESCAPED_CAPACITY];

int elexs_read_timeout_setting(void)
{
    const char *text = getenv("ELEXS_READ_TIMEOUT_MS");
    int ms = ELEXS_DEFAULT_READ_TIMEOUT_MS;
    /* A wait that is unset, empty or valid clears the memory, so the same bad value is warned
       about again if it comes back later. For the first two the parser is not run and ms keeps the
       default. */
    if (text == NULL || *text == '\0' || elexs_parse_read_timeout(text, &ms)) {
        warned_value[0] = '\0';
        return ms;
    }
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_escape(text, shown, sizeof shown);
    if (strcmp(shown, warned_value) != 0) {
        elexs_report("ELEXS_READ_TIMEOUT_MS=\"%s\" is not a number of milliseconds from 1 to %d; "
                     "waiting %d ms for each byte instead",
                     shown, ELEXS_MAX_READ_TIMEOUT_MS, ELEXS_DEFAULT_READ_TIMEOUT_MS);
        memcpy(warned_value, shown, sizeof shown);
    }
    return ELEXS_DEFAULT_READ_TIMEOUT_MS;
}

/* The file called name in dir, or "" when there is no dir. */
static void file_in(const char *dir, const char *name, char *path, size_t capacity)
{
    /* Without this test an empty dir would give a path that starts at the separator, a file in the
       root folder on Linux. */
    if (dir[0] != '\0')
        elexs_put_path(path, capacity, "%s%s%s", dir, elexs_separator, name);
    else if (capacity > 0)
        path[0] = '\0';
}

void elexs_user_setting_file(const char *name, char *path, size_t capacity)
{
    char dir[ELEXS_PATH_CAPACITY];
    elexs_user_setting_dir(dir, sizeof dir);
    file_in(dir, name, path, capacity);
}

void elexs_system_setting_file(const char *name, char *path, size_t capacity)
{
    char dir[ELEXS_PATH_CAPACITY];
    elexs_system_setting_dir(dir, sizeof dir);
    file_in(dir, name, path, capacity);
}

void elexs_user_record_file(char *path, size_t capacity)
{
    elexs_user_setting_file("record", path, capacity);
}

void elexs_system_record_file(char *path, size_t capacity)
{
    elexs_system_setting_file("record", path, capacity);
}

static void tell_line(const struct elexs_record_line *line, void *context)
{
    struct elexs_bad_lines *bad = context;
    const char *error = elexs_record_line_error_text(line->kind);
    /* The error is tested first, so that a line with nothing wrong is not counted as a bad one. */
    if (error == NULL || !elexs_bad_line(bad))
        return;
    if (line->kind == ELEXS_RECORD_DUPLICATE)
        elexs_report("%s:%u: %s (on line %u); this line is ignored", bad->shown, line->number,
                     error, line->first_number);
    else
        elexs_report("%s:%u: %s; this line is ignored", bad->shown, line->number, error);
}

/* *setting from file; a missing one says nothing. */
static void read_record_file(const char *file, int system,
                             struct elexs_record_file_setting *setting)
{
    /* Cleared before the first return, so that on each early way out the caller finds no switch,
       no limit and no folder set. */
    memset(setting, 0, sizeof *setting);
    if (file[0] == '\0')
        return;
    char shown[ELEXS_ESCAPED_CAPACITY];
    elexs_show_path(file, shown, sizeof shown);

    /* A file that cannot even be reached (a home folder closed to this user, as for a daemon
     * running as nobody) is no setting, as a missing one. */
    if (!elexs_path_exists(file))
        return;
    char *text = NULL;
    size_t size = 0;
    const int failure = system ? elexs_read_machine_file(file, &text, &size)
                               : elexs_read_setting_file(file, &text, &size, NULL);
    /* The file can still vanish between the check above and this read, and is then passed over as
       silently as a missing one. */
    if (failure == ENOENT || failure == ELEXS_MACHINE_FILE_SKIPPED)
        return;
    if (failure != 0) {
        /* The failure code takes the place of the content here: the same failure is told once,
           while a different one, or a bad line once the file can be read, is told anew. */
        if (elexs_setting_first_telling(file, &failure, sizeof failure))
            elexs_report("cannot read the record's setting %s: %s; it is skipped", shown,
                         elexs_setting_read_failure_text(failure));
        return;
    }
    /* Telling 0 silences the messages only; the text is parsed at each call all the same, as the
       setting is needed each time. bad points to shown, which must outlive it. */
    struct elexs_bad_lines bad = {shown, elexs_setting_first_telling(file, text, size), 0};
    elexs_record_read_setting(text, size, system, setting, tell_line, &bad);
    /* Must follow the parsing, since tell_line has counted the bad lines only by then. */
    elexs_tell_untold_bad_lines(&bad);
    free(text);
}

void elexs_read_record_config(struct elexs_record_config *config)
{
    memset(config, 0, sizeof *config);
    char user_file[ELEXS_PATH_CAPACITY];
    char system_file[ELEXS_PATH_CAPACITY];
    elexs_user_record_file(user_file, sizeof user_file);
    elexs_system_record_file(system_file, sizeof system_file);

    struct elexs_record_file_setting user, system;
    read_record_file(user_file, 0, &user);
    read_record_file(system_file, 1, &system);

    /* Asks whether the user's file has a switch, not whether it is on: a user's off wins over the
       system's on. */
    if (user.has_switch) {
        config->on = user.on;
        config->origin = ELEXS_RECORD_FROM_USER;
        elexs_put_path(config->setting_file, sizeof config->setting_file, "%s", user_file);
        config->setting_line = user.switch_line;
    } else if (system.has_switch) {
        config->on = system.on;
        config->origin = ELEXS_RECORD_FROM_SYSTEM;
        elexs_put_path(config->setting_file, sizeof config->setting_file, "%s", system_file);
        config->setting_line = system.switch_line;
    }
    /* Chosen apart from the switch: if the user's file only turns the record on and the system's
       sets a limit, the system's limit holds. */
    config->limit = user.has_limit     ? user.limit
                    : system.has_limit ? system.limit
                                       : ELEXS_RECORD_DEFAULT_LIMIT;
    /* The system's file has no say in the folder: it is the user's own or the default one. */
    if (user.has_folder)
        elexs_put_path(config->folder, sizeof config->folder, "%s", user.folder);
    else
        elexs_default_record_folder(config->folder, sizeof config->folder);
}
