/* A ports file's words on Linux: device paths, port names in capitals. */
#include "setting_words.h"

const int elexs_port_name_any_case = 0;
const int elexs_paths_shown_as_typed = 0;

const char elexs_ports_not_a_mapping_text[] =
    "not a port mapping; expected COM<n> and a device path, e.g. COM4 /dev/ttyUSB0";
const char elexs_ports_bad_number_text[] =
    "not a port name; expected COM1 to COM255, in capitals, without a leading zero";
const char elexs_ports_no_device_text[] = "no device path after the port name";
const char elexs_ports_extra_field_text[] =
    "more after the device path than the word echo (for an adapter that echoes what is sent); "
    "a path with blanks goes in quotes, and a comment starts with #";
