/* What velorin-ports says that names the system's own things: the user's folder, who may write
 * the system's file, the rule a device's name follows. One file per system (posix/, windows/). */
#ifndef VELORIN_PORTS_WORDS_H
#define VELORIN_PORTS_WORDS_H

/* Why there is no user's ports file, as the listing says it: "neither XDG_CONFIG_HOME nor HOME
 * is set". */
extern const char ports_no_user_file_why[];

/* What set and unset say when there is no place for the user's file. */
extern const char ports_no_user_folder_text[];

/* After a refused write of the system's file: how to run again the command whose arguments
 * again gives, with the right to write it. */
void tell_system_file_needs(const char *again);

/* Whether this program may write the system's file at all: on Windows only as an administrator,
 * since the installer makes its folder theirs; on POSIX whoever the file lets. */
int may_write_system_file(void);

/* Why a device's name given to set is refused (it is no absolute path; no COM port). */
void tell_not_a_device_name(const char *path);

#endif
