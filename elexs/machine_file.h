/* Whether a machine's setting file (ports, record, in the system's setting folder) is taken: it
 * sets every user's ports and record, so it counts only when no ordinary user may change it or
 * its folder. One rule for every reader (port_names.c, settings.c, velorin-ports' listing), the
 * judging beneath it one per system (posix/machine_trust.c, windows/machine_trust.c). */
#ifndef ELEXS_MACHINE_FILE_H
#define ELEXS_MACHINE_FILE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A machine's file that was skipped, told already. Negative, below every errno value and the
 * setting files' encoding codes, so that it travels the way a failure to read the file does. */
enum { ELEXS_MACHINE_FILE_SKIPPED = -50 };

/* The machine's setting file at path, read and decoded as elexs_read_setting_file reads a
 * user's (settings.h): 0 and *text, *size; ENOENT when it is missing; ELEXS_MACHINE_FILE_SKIPPED
 * when an ordinary user may change it or its folder, which is told once, with why and what to
 * do; or another of elexs_read_setting_file's failures. */
int elexs_read_machine_file(const char *file, char **text, size_t *size);

/* Beneath it, one per system: the bytes of name in folder, at most limit of them, read as
 * elexs_read_regular_file reads a file (files.h), when no ordinary user may change the file or
 * the folder. On POSIX, judged of the folder and the file opened: owned by root or this
 * process's user, writable by neither group nor others. On Windows, from their owners (the
 * administrators, SYSTEM, TrustedInstaller, or this administrator) and DACLs (no right to write,
 * append, delete or change rights granted to Users, Authenticated Users, Everyone or
 * INTERACTIVE). Gives 0 and *text, *size; ELEXS_MACHINE_FILE_SKIPPED with why an ordinary user
 * may, in words, in why ("any user of this PC may change it"); or one of
 * elexs_read_regular_file's failures. */
int elexs_read_machine_bytes(const char *folder, const char *name, size_t limit, char **text, size_t *size,
                             char *why, size_t why_capacity);

/* What an administrator does about the machine's file skipped so (file and folder as shown,
 * escaped), in words to put after its why. */
void elexs_machine_file_advice(const char *file, const char *folder, char *text, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
