/*
 * Holds the Windows wording for refusals and the administrator check; the tell_ functions only
 * write to standard error, so stopping is left to their caller.
 */
#include "ports_words.h"

#include "machine_trust.h"
#include "system_words.h"

#include <stdio.h>

const char ports_no_user_file_why[] = ELEXS_NO_USER_SETTING_FOLDER;

const char ports_no_user_folder_text[] =
    "there is no place for your ports file: APPDATA names no folder";

void tell_system_file_needs(const char *again)
{
    /* With again as "set COM4 COM5", the message holds the whole command to retype. */
    fprintf(stderr, "velorin-ports: the system's ports file needs an administrator: run "
                    "velorin-ports.exe %s from a console run as administrator\n",
            again);
}

void tell_not_a_device_name(const char *path)
{
    fprintf(stderr, "velorin-ports: \"%s\" is not a COM port (COM1 to COM255, or \\\\.\\COM<n>)\n",
            path);
}

int may_write_system_file(void)
{
    return elexs_runs_as_administrator();
}
