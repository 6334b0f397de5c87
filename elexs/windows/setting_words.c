/* A ports file's words on Windows: the ports Windows numbers, in any case, as Windows takes
 * them; its examples are Windows' own, so that a technician copies nothing that cannot work. */
#include "setting_words.h"

const int elexs_port_name_any_case = 1;
const int elexs_paths_shown_as_typed = 1;

const char elexs_ports_not_a_mapping_text[] =
    "not a port mapping; expected COM<n> and the Windows port it stands for, e.g. COM4 COM7 or "
    "COM4 \\\\.\\COM12";
const char elexs_ports_bad_number_text[] =
    "not a port name; expected COM1 to COM255, without a leading zero";
const char elexs_ports_no_device_text[] =
    "no Windows port after the port name, e.g. COM4 COM7";
const char elexs_ports_extra_field_text[] =
    "more after the Windows port than the word echo (for an adapter that echoes what is "
    "sent); a comment starts with #";
