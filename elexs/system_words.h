/* The sentences that name a system's own things (its paths, its variables, its editors, who may
 * change its files), one row each, the POSIX wording beside the Windows one; each system's
 * system_wording.h picks its column. String literals, so that the library's C, velorin-log and
 * velorin-ports take the same words, and a format's arguments are checked where it is used. */
#ifndef ELEXS_SYSTEM_WORDS_H
#define ELEXS_SYSTEM_WORDS_H

#include "system_wording.h"

/* What may name a port's device in a ports file or ELEXS_COM<n> (elexs_device_name_rule), and
 * what it is called in "set ELEXS_COM4 to its ...". */
#define ELEXS_DEVICE_NAME_RULE                                                                         \
    ELEXS_WORDING("the device path must be absolute (start with /)",                                    \
                  "the device must be a Windows port name, COM1 to COM255, e.g. COM7 or \\\\.\\COM12")
#define ELEXS_DEVICE_KIND ELEXS_WORDING("path", "port name (e.g. COM7)")

/* The record's folder named in a setting file. */
#define ELEXS_ABSOLUTE_FOLDER_RULE                                                                     \
    ELEXS_WORDING("the folder must be an absolute path (start with /)",                                 \
                  "the folder must be an absolute path (e.g. C:\\Logs\\elexs)")

/* How a technician maps COM<n> (the %u) to another device, and sets the echo word for it. */
#define ELEXS_REMAP_HINT                                                                               \
    ELEXS_WORDING("velorin-ports set COM%u <device>",                                                   \
                  "a line \"COM%u COM<n>\" in %%APPDATA%%\\elexs\\ports, COM<n> being the port Windows " \
                  "gave it")
#define ELEXS_ECHO_HINT                                                                                \
    ELEXS_WORDING("velorin-ports set COM%u <device> --echo",                                            \
                  "the word echo at the end of the line \"COM%u <port>\" in %%APPDATA%%\\elexs\\ports")

/* Why no folder can be named for the user's setting files, or for the record. */
#define ELEXS_NO_USER_SETTING_FOLDER ELEXS_WORDING("neither XDG_CONFIG_HOME nor HOME is set", "APPDATA is not set")
#define ELEXS_NO_RECORD_FOLDER ELEXS_WORDING("neither XDG_STATE_HOME nor HOME is set", "LOCALAPPDATA is not set")

/* A record folder that is a link, as the system calls one. */
#define ELEXS_RECORD_FOLDER_IS_LINK                                                                    \
    ELEXS_WORDING("it is a symbolic link, and the record is never written through a link",              \
                  "it is a link (a reparse point), and the record is never written through a link")

/* A port's open refused for want of rights: what the operator can do about it. On Windows a
 * port another program holds is told as busy; what is left is the user's rights or a program
 * that holds the port in a way Windows tells as a refusal. */
#define ELEXS_OPEN_REFUSED_REASON                                                                      \
    ELEXS_WORDING("permission denied; you need access to the device, e.g. membership of the "           \
                  "dialout group",                                                                      \
                  "permission denied; another program may hold the port, or this Windows user may not " \
                  "open it: close the other program, or ask the PC's administrator")

/* How a setting file is saved as UTF-8, for the message that refuses one in another encoding:
 * in the editor the technician has, or from Windows PowerShell 5, whose own default is UTF-16. */
#define ELEXS_SAVE_AS_UTF8_ADVICE                                                                      \
    ELEXS_WORDING("(the editor's encoding setting, or iconv -t UTF-8)",                                 \
                  "(in Notepad: Save as, Encoding UTF-8; in PowerShell: Out-File -Encoding utf8)")

/* velorin-log record --system by a user who may not change the machine's setting file (%1 the
 * file, %2 on or off), and the advice added to a failed write of it (%1 on or off; none on
 * POSIX, where the refusal has told it before the write). Qt's placeholders: velorin-log's. */
#define ELEXS_SYSTEM_SETTING_REFUSAL                                                                   \
    ELEXS_WORDING("the system's setting %1 can only be changed as root: sudo velorin-log record %2 "    \
                  "--system",                                                                           \
                  "the machine's setting %1 can only be changed from a console run as administrator: " \
                  "velorin-log record %2 --system")
#define ELEXS_SYSTEM_SETTING_WRITE_ADVICE                                                              \
    ELEXS_WORDING("", "; the machine's setting is changed from a console run as administrator: "        \
                      "velorin-log record %1 --system")

#endif
