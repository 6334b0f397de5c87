/* Who may change the machine's setting files on Windows (machine_trust.c), for the library's
 * readers and for the tools that write them (velorin-ports.exe, velorin-log.exe --system). */
#ifndef ELEXS_WINDOWS_MACHINE_TRUST_H
#define ELEXS_WINDOWS_MACHINE_TRUST_H

#ifdef __cplusplus
extern "C" {
#endif

/* Whether this process runs as an administrator now (elevated, the Administrators' group in its
 * token): 1 or 0. */
int elexs_runs_as_administrator(void);

#ifdef __cplusplus
}
#endif

#endif
