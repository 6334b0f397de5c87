/* The files and folders beneath the library's rules (trace.c, record.c, settings.c,
 * port_names.c): where the setting files and the record live, opening the line log, creating a
 * record file new and never through a link, listing and removing the record's files, reading a
 * setting file, writing one whole. One implementation per system, in posix/ and windows/; the
 * rules above it (the bound and its order, the names, the formats, what is told and how often)
 * are written once, and so are a small file's reading up to a size and its replacement whole or
 * not at all (small_file.c), over the steps declared here.
 *
 * Paths are the system's, in UTF-8 on Windows. Failures are errno values, so that the messages
 * say the same on both systems. */
#ifndef ELEXS_FILES_H
#define ELEXS_FILES_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A descriptor on POSIX, a handle on Windows; ELEXS_NO_FILE when none is open. */
typedef intptr_t elexs_file;
#define ELEXS_NO_FILE ((elexs_file)-1)

/* What separates a folder from a name in the system's paths: "/" or "\\". */
extern const char elexs_separator[];

/* Folders, "" when the environment gives none or it does not fit. The user's setting folder:
 * $XDG_CONFIG_HOME/elexs or ~/.config/elexs; %APPDATA%\elexs. */
void elexs_user_setting_dir(char *path, size_t capacity);

/* The record's folder when the user's setting names none: $XDG_STATE_HOME/elexs or
 * ~/.local/state/elexs; %LOCALAPPDATA%\elexs\record. */
void elexs_default_record_folder(char *path, size_t capacity);

/* Where the library leaves its last word on why the record cannot be kept, beside the default
 * folder and never inside a record folder: $XDG_STATE_HOME/elexs-record-problem or
 * ~/.local/state/elexs-record-problem; %LOCALAPPDATA%\elexs\record-problem. */
void elexs_record_problem_file(char *path, size_t capacity);

/* The reserve that keeps room for the problem file on a disk the record has filled
 * (record_reserve.h), beside it: $XDG_STATE_HOME/.elexs-record-reserve or
 * ~/.local/state/.elexs-record-reserve; %LOCALAPPDATA%\elexs\record-reserve. */
void elexs_record_reserve_file(char *path, size_t capacity);

/* The system's setting folder: /etc/elexs; %PROGRAMDATA%\elexs; or the folder
 * ELEXS_SYSTEM_DIR_FOR_TESTS names (not read in a set-user-ID program). */
void elexs_system_setting_dir(char *path, size_t capacity);

/* The device COMn stands for when nothing maps it: /dev/ttyS<n-1>; COMn itself. Gives 0, or
 * ENAMETOOLONG. */
int elexs_default_device(unsigned port, char *path, size_t capacity);

/* Whether the length bytes of text can name a port's device in a ports file or ELEXS_COMn: an
 * absolute path on POSIX; a port name (COM7, \\.\COM12) on Windows. The rule in words for a
 * value that cannot. */
int elexs_is_device_name(const char *text, size_t length);
extern const char elexs_device_name_rule[];

/* What names a device, for "set ELEXS_COM4 to its ...": "path"; "port name (e.g. COM7)". And
 * how a technician maps COMn to another device: "velorin-ports set COM4 <device>"; a line in
 * %APPDATA%\elexs\ports. */
extern const char elexs_device_kind_text[];
void elexs_remap_hint(unsigned port, char *text, size_t capacity);
/* How a technician sets the echo word for COMn: "velorin-ports set COM4 <device> --echo"; the
 * word echo after the line's port in %APPDATA%\elexs\ports. */
void elexs_echo_hint(unsigned port, char *text, size_t capacity);

/* Whether the length bytes of text are an absolute folder (/var/log/elexs; C:\Logs\elexs), the
 * rule in words for one that is not. */
int elexs_is_absolute_folder(const char *text, size_t length);
extern const char elexs_absolute_folder_rule[];

/* Why a line log or record file cannot be called path ("" and 0 when it can): on Windows a
 * name such as nul.log or com3.trace is a device, whatever the folder or extension. */
int elexs_refused_file_name(const char *path, char *why, size_t capacity);

/* The room this user may still fill on the file system that holds folder, in bytes: 0, or an
 * errno value (ENOENT when folder is missing). */
int elexs_free_room(const char *folder, uint64_t *bytes);

/* Whether a file or folder is there (a link counts as what it leads to). */
int elexs_path_exists(const char *path);

/* A regular file's bytes, at most limit of them, into a new buffer (*text, *size; the caller
 * frees it), read to its end (small_file.c). 0, ENOENT when it is missing, EINVAL when it is no regular file, EFBIG when it is
 * larger than limit, or another errno value. */
int elexs_read_regular_file(const char *path, size_t limit, char **text, size_t *size);

/* A regular file opened to read, and its size: 0, ENOENT when it is missing, EINVAL when it is no
 * regular file (told before it is opened: opening a device could disturb it), or another errno
 * value. */
int elexs_file_open_regular(const char *path, elexs_file *file, uint64_t *size);

/* As elexs_read_regular_file, from a regular file already opened (length bytes long when it was
 * opened), which it closes: what was judged of the open file (the machine's files) is what is
 * read. */
int elexs_read_opened_file(elexs_file file, uint64_t length, size_t limit, char **text, size_t *size);

/* Reads at most length bytes: how many, 0 at the end, or -1 with the errno value in *failure. */
long elexs_file_read(elexs_file file, void *bytes, size_t length, int *failure);

/* The line log: path opened to append to, made when missing, never waiting for a reader of a
 * FIFO. 0 and *file, *is_pipe when it is a pipe or a socket; or an errno value. */
int elexs_log_open(const char *path, elexs_file *file, int *is_pipe);

/* One part of a write. */
struct elexs_piece {
    const void *bytes;
    size_t length;
};

/* Writes the pieces with one system call; to a pipe whose reader has gone, without a signal.
 * The bytes written, or -1. */
long elexs_file_write(elexs_file file, int is_pipe, const struct elexs_piece *pieces, int count);

void elexs_file_close(elexs_file file);

/* Replaces the file at path with length bytes, whole or not at all (small_file.c): written to a
 * new file in the same folder, every byte of it checked, put on the disk and moved over the old
 * one in one step, so that a reader sees the old file or the new one and a full disk or a size
 * limit leaves the old one as it was, or none. Where path is a symbolic link, the file it leads
 * to is replaced and the link stays: a technician who made a setting file a link to a shared one
 * means that one. The new file keeps the old one's mode (POSIX; written as root, its owner
 * too), or gets new_mode. 0, or the errno value of what failed (ENOSPC: no room for it). */
int elexs_replace_file(const char *path, const void *bytes, size_t length, unsigned new_mode);

/* elexs_replace_file for the library's own files, which are the user's alone (0600). */
int elexs_replace_small_file(const char *path, const char *text, size_t length);

/* The file a symbolic link at path leads to, through every link of a chain, as a new string (the
 * caller frees it); on POSIX, where the chain ends when that file is missing (a write makes it
 * there, and the link stays); a copy of path when it is no link, or on Windows leads nowhere;
 * NULL when memory is short. */
char *elexs_link_target(const char *path);

/* A new file beside path, named after it and nobody else's, to write: with the mode the file at
 * path has, or new_mode (POSIX), and, written as root, its owner. 0, *file and *temporary, its
 * name (the caller frees it); or an errno value, with nothing left behind. */
int elexs_file_create_beside(const char *path, unsigned new_mode, elexs_file *file, char **temporary);

/* Every byte written to file on the disk, and file closed either way: 0, or the errno value. */
int elexs_file_sync_close(elexs_file file);

/* The file temporary put in path's place in one step, what was at path replaced: 0, or the errno
 * value. */
int elexs_file_move_over(const char *temporary, const char *path);

/* The folder of path put on the disk, so that a move into it lasts (POSIX; Windows' move writes
 * through). */
void elexs_folder_sync_of(const char *path);

void elexs_remove_file(const char *path);

/* The size of the file at path when it is a regular file of this user's, looked at without
 * following a link: 0 and *size; ENOENT when nothing is there; another errno value when what is
 * there is none of the user's files (ELOOP: a link). */
int elexs_own_file_size(const char *path, uint64_t *size);

/* Fills the file at path with the first length bytes, as many as the disk takes, in real
 * blocks: created new (the user's alone, never through a link) when nothing is there, else only
 * a regular file of this user's, written on from what it holds on disk and cut back to length
 * when longer. Two programs filling one at once write the same bytes at the same places. 0 when
 * it holds them all; else an errno value, what went in staying (ENOSPC), or nothing written
 * (ELOOP, EPERM: none of the user's files). */
int elexs_own_file_fill(const char *path, const void *bytes, size_t length);

/* Cuts a regular file of this user's at path (never through a link) back to size bytes, the
 * blocks beyond given back to the disk: 0, or an errno value. */
int elexs_own_file_cut(const char *path, uint64_t size);

/* The record's folder, opened by elexs_record_open_folder (record_folder.h). */
typedef intptr_t elexs_folder;
#define ELEXS_NO_FOLDER ((elexs_folder)-1)
void elexs_folder_close(elexs_folder folder);

/* A record file as the bound and the readers see it. */
struct elexs_record_file {
    char *name;               /* the caller frees it */
    uint64_t held;            /* bytes on disk, as allocated: a sparse file holds what it holds */
    struct timespec written;  /* when it was last written: the order */
    uint64_t identity[2];     /* which file it is, to be sure the one removed is the one listed */
    int users;                /* it belongs to this process's user (elexs_folder_is_users) */
};

/* The folder's regular files for which wanted(name) is 1, into *entries, in the order found
 * (the caller frees each name and the array). Their count, or -1 when the folder cannot be
 * listed. */
long elexs_folder_list(elexs_folder folder, int (*wanted)(const char *name), struct elexs_record_file **entries);

/* Whether the open folder belongs to this process's user: its owner's user ID against the
 * effective one on POSIX; on Windows its owner's SID against the process token's user (or the
 * owner the token gives what it makes, an administrators' group when elevated). 1 or 0; 0 when
 * it cannot be told. A record file's users says the same of the file. */
int elexs_folder_is_users(elexs_folder folder);

/* Whether this process's user may make files in the open folder: 1 or 0. */
int elexs_folder_user_may_write(elexs_folder folder);

/* Removes the listed file unless a program still writes it (elexs_folder_create holds it) or
 * it is another file by now: 1 when it is gone. */
int elexs_folder_remove_unless_held(elexs_folder folder, const struct elexs_record_file *entry);

/* Creates name in folder, new (never an existing file or link), the user's alone, to append
 * to, held against removal while it is open. 0 and *file, or an errno value (EEXIST). */
int elexs_folder_create(elexs_folder folder, const char *name, elexs_file *file);

/* Writes length bytes at the end: the bytes written, or -1 with the errno value in *failure. */
long elexs_file_append(elexs_file file, const void *bytes, size_t length, int *failure);

/* Cuts the file back to size bytes: 0, or -1. */
int elexs_file_truncate(elexs_file file, uint64_t size);

/* Sets when the file was last written. */
void elexs_file_set_written(elexs_file file, const struct timespec *when);

/* The wall clock and the monotonic clock as the file system's times are kept. */
struct timespec elexs_wall_timespec(void);
struct timespec elexs_monotonic_timespec(void);

/* This process's number, for the record's file names. */
long elexs_process_number(void);

#ifdef __cplusplus
}
#endif

#endif
