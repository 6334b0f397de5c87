/* Whether a machine's setting file (ports, record, in the system's setting folder) is taken: it
 * sets every user's ports and record, so it counts only when no ordinary user may change it or
 * its folder. One rule for every reader (port_names.c, settings.c). */
#ifndef ELEXS_MACHINE_FILE_H
#define ELEXS_MACHINE_FILE_H

/* 1 when the machine's file at path may be read as a setting (or is missing); 0 when it is to
 * be skipped, which is told once, with why and what to do. */
int elexs_take_machine_file(const char *file);

#endif
