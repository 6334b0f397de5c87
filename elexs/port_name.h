/* The name of a port, "COM<n>": "COM" in capitals, then n from 1 to 255 in decimal with no sign
 * and no leading zero. One rule for the mode string OPENCOM takes, the ports files, the
 * ELEXS_COM<n> variables, velorin-ports and the line log's reader. A pure function, no system
 * header. */
#ifndef ELEXS_PORT_NAME_H
#define ELEXS_PORT_NAME_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ELEXS_MAX_PORT_NUMBER = 255 };

/* n of "COM<n>" when the length bytes of name are exactly such a name; else 0. */
unsigned elexs_port_name_number(const char *name, size_t length);

/* The same with "COM" in any case (com4, Com4), as Windows names its ports. */
unsigned elexs_port_name_number_any_case(const char *name, size_t length);

/* n of a port as Windows names its device: COM<n> in any case, or \\.\COM<n>, the form that
 * also reaches COM10 and above; else 0. For the ports files and ELEXS_COM<n> on Windows and
 * velorin-ports' own names there. */
unsigned elexs_port_device_number(const char *text, size_t length);

#ifdef __cplusplus
}
#endif

#endif
