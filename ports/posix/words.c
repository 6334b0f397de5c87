/*
 * Holds the Linux wording for messages that the shared commands print.
 */
#include "ports_words.h"

#include "system_words.h"

#include <stdio.h>

const char ports_no_user_file_why[] = ELEXS_NO_USER_SETTING_FOLDER;

const char ports_no_user_folder_text[] =
    "there is no place for your ports file: set HOME (or XDG_CONFIG_HOME) to your home folder";

void tell_system_file_needs(const char *again)
{
    fprintf(stderr, "velorin-ports: the system's ports file needs root: sudo velorin-ports %s\n",
            again);
}

void tell_not_a_device_name(const char *path)
{
    fprintf(stderr, "velorin-ports: \"%s\" is not an absolute path (it must start with /)\n", path);
}

/* No check beforehand: a refused write shows up as an errno value, after which
   tell_system_file_needs gives the sudo hint. */
int may_write_system_file(void)
{
    return 1;
}
