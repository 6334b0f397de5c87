/* files.h's rules and hints in words, this system's column of system_words.h. */
#include "files.h"
#include "system_words.h"

#include <stdio.h>

const char elexs_device_name_rule[] = ELEXS_DEVICE_NAME_RULE;
const char elexs_absolute_folder_rule[] = ELEXS_ABSOLUTE_FOLDER_RULE;
const char elexs_device_kind_text[] = ELEXS_DEVICE_KIND;

void elexs_remap_hint(unsigned port, char *text, size_t capacity)
{
    snprintf(text, capacity, ELEXS_REMAP_HINT, port);
}

void elexs_echo_hint(unsigned port, char *text, size_t capacity)
{
    snprintf(text, capacity, ELEXS_ECHO_HINT, port);
}
