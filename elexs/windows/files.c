/* Files and folders on Windows: %APPDATA%, %LOCALAPPDATA% and %PROGRAMDATA%; binary writes, so
 * that the line log has the LF line ends of the POSIX one; record files created new (CREATE_NEW
 * refuses any name that exists, a link included) and held against removal while written (no
 * FILE_SHARE_DELETE); a device's name (nul.log, com3.trace) refused as a file's. */
#include "files.h"
#include "list_room.h"
#include "text.h"

#include "clock.h"
#include "deadline.h"
#include "owner.h"
#include "record_folder.h"
#include "wide_path.h"

#include <windows.h>

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

const char elexs_separator[] = "\\";

/* Windows paths reach 32,767 characters, and one more holds the zero. That is 64 KiB of wide
   characters, so such buffers come from the heap, not the stack. */
enum { WIDE_CAPACITY = 32768 };


/* %variable%\then, or "". */
static void under(const wchar_t *variable, const char *then, char *path, size_t capacity)
{
    /* One UTF-16 unit takes at most three bytes in UTF-8, hence the factor. */
    char folder[MAX_PATH * 3];
    elexs_environment_folder(variable, folder, sizeof folder);
    /* An unset folder and a path too long for the buffer look the same to the caller: both leave
       "" in path. */
    if (folder[0] != '\0')
        elexs_put_path(path, capacity, "%s\\%s", folder, then);
    else if (capacity > 0)
        path[0] = '\0';
}

void elexs_user_setting_dir(char *path, size_t capacity)
{
    under(L"APPDATA", "elexs", path, capacity);
}

/* LOCALAPPDATA stays on this machine, while APPDATA may roam with the user's profile; the record
   and its two companion files below are kept out of the roaming part. */
void elexs_default_record_folder(char *path, size_t capacity)
{
    under(L"LOCALAPPDATA", "elexs\\record", path, capacity);
}

void elexs_record_problem_file(char *path, size_t capacity)
{
    under(L"LOCALAPPDATA", "elexs\\record-problem", path, capacity);
}

void elexs_record_reserve_file(char *path, size_t capacity)
{
    under(L"LOCALAPPDATA", "elexs\\record-reserve", path, capacity);
}

void elexs_system_setting_dir(char *path, size_t capacity)
{
    /* For the tests only, which have no machine-wide folder of their own. */
    const char *stand_in = getenv("ELEXS_SYSTEM_DIR_FOR_TESTS");
    /* A variable that is set but empty counts as unset. */
    if (stand_in != NULL && stand_in[0] != '\0')
        elexs_put_path(path, capacity, "%s", stand_in);
    else
        under(L"PROGRAMDATA", "elexs", path, capacity);
}

/* Compares without regard to ASCII case, whatever the locale. Only text is raised to capitals, so
   word must be given in capitals already. The length is passed because text usually runs on after
   the part compared. */
static int same_word(const char *text, size_t length, const char *word)
{
    if (strlen(word) != length)
        return 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        if (c != word[i])
            return 0;
    }
    return 1;
}

/* Gives 1 and the reason in why when the last part of path names a device, else 0 with why empty.
   For C:\logs\com3 .trace the name is "com3 .trace", the part before the dot has 5 characters, the
   blank goes, and the remaining "com3" matches COM and a digit. A path that ends in a separator
   has an empty name, which matches no device. */
int elexs_refused_file_name(const char *path, char *why, size_t capacity)
{
    if (capacity > 0)
        why[0] = '\0';
    const char *name = path;
    for (const char *p = path; *p != '\0'; ++p) {
        /* The colon counts too, so that C:nul.log is judged by nul and not by C:nul. */
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    }
    /* Windows takes the part before the first dot, blanks at its end ignored, as the device:
     * nul.log is NUL, "com3 .trace" is COM3. */
    size_t length = strcspn(name, ".");
    while (length > 0 && name[length - 1] == ' ')
        --length;
    static const char *const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    int device = 0;
    for (size_t i = 0; i < sizeof devices / sizeof devices[0]; ++i)
        device |= same_word(name, length, devices[i]);
    /* The length must be exactly 4: com1.log is refused, while com10.log has 5 characters before
       the dot and passes. */
    if (length == 4 && name[3] >= '0' && name[3] <= '9'
        && (same_word(name, 3, "COM") || same_word(name, 3, "LPT")))
        device = 1;
    if (!device)
        return 0;
    /* The name is printed by length, since its extension follows without a zero between. A short
       why only cuts the text; the answer stays 1. */
    snprintf(why, capacity,
             "Windows takes a file named %.*s (whatever its extension) for a device, never a file; "
             "choose another name",
             (int)length, name);
    return 1;
}

/* The path as a new wide string that the caller frees. NULL stands both for no memory and for a
   path that cannot be converted; the callers that return an errno give ENAMETOOLONG for either. */
static wchar_t *wide_of(const char *path)
{
    wchar_t *wide = malloc(WIDE_CAPACITY * sizeof *wide);
    if (wide != NULL && elexs_wide_path(path, wide, WIDE_CAPACITY) != 0) {
        free(wide);
        return NULL;
    }
    return wide;
}

/* A path whose attributes cannot be read, for whatever reason, counts as not there. */
int elexs_path_exists(const char *path)
{
    wchar_t *wide = wide_of(path);
    if (wide == NULL)
        return 0;
    const int there = GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
    free(wide);
    return there;
}

/* Belongs to the failure that has just happened: Windows keeps one last error per thread, and a
   later call may replace it. */
static int last_errno(void)
{
    return elexs_errno_of_windows_error(GetLastError());
}

/* Gives 0 and the room in *bytes, or an errno with *bytes left as it was. The folder itself need
   not be on the root of a drive: the answer is for the volume it lies on. */
int elexs_free_room(const char *folder, uint64_t *bytes)
{
    wchar_t *wide = wide_of(folder);
    if (wide == NULL)
        return ENAMETOOLONG;
    /* What this user may still fill, with disk quotas taken off. */
    ULARGE_INTEGER available;
    const BOOL got = GetDiskFreeSpaceExW(wide, &available, NULL, NULL);
    free(wide);
    if (!got)
        return last_errno();
    *bytes = (uint64_t)available.QuadPart;
    return 0;
}

/* Opens an ordinary file to read and gives its size. The checks go from the name to the attributes
   to the open handle, so that a device name or a folder is turned away before anything is opened.
   *file and *size are set only on success, and the caller then closes the file. */
int elexs_file_open_regular(const char *path, elexs_file *file, uint64_t *size)
{
    /* Only the yes or no is used here, so the reason may be cut to these few bytes. */
    char why[8];
    if (elexs_refused_file_name(path, why, sizeof why))
        return EINVAL; /* opening a device could disturb it */
    wchar_t *wide = wide_of(path);
    if (wide == NULL)
        return ENAMETOOLONG;
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int failure = last_errno();
        free(wide);
        return failure;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        free(wide);
        return EINVAL;
    }
    /* Sharing read, write and delete lets this reader open a file that another program is still
       writing, and does not stop that program from renaming or removing it meanwhile. */
    const HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    free(wide);
    if (handle == INVALID_HANDLE_VALUE)
        return last_errno();
    LARGE_INTEGER length;
    /* The attributes alone do not prove a disk file, so the handle is asked as well; a size means
       something only for such a file. */
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length)) {
        CloseHandle(handle);
        return EINVAL;
    }
    *file = (elexs_file)handle;
    *size = (uint64_t)length.QuadPart;
    return 0;
}

/* Gives the bytes read, 0 at the end of the file, or -1 with *failure set. *failure is not touched
   on success, and fewer bytes than asked for are no error. */
long elexs_file_read(elexs_file file, void *bytes, size_t length, int *failure)
{
    DWORD got = 0;
    /* One read is held to 1 GiB: a size_t may be wider than the DWORD that ReadFile takes, and the
       count must also fit the 32-bit long given back. A larger request has to be continued by the
       caller. */
    if (!ReadFile((HANDLE)file, bytes, length < (1u << 30) ? (DWORD)length : (DWORD)(1u << 30), &got, NULL)) {
        *failure = last_errno();
        return -1;
    }
    return (long)got;
}

/* Opens the line log, making the file when it is missing, and tells whether it is a pipe, which
   elexs_file_write must know for each line. Because deletion is shared, another program can rename
   or remove the log while it is open here. */
int elexs_log_open(const char *path, elexs_file *file, int *is_pipe)
{
    wchar_t *wide = wide_of(path);
    if (wide == NULL)
        return ENAMETOOLONG;
    /* FILE_APPEND_DATA alone: every write goes to the end, so that the lines of two programs
     * sharing the file stay whole. */
    const HANDLE handle = CreateFileW(wide, FILE_APPEND_DATA | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, NULL);
    free(wide);
    if (handle == INVALID_HANDLE_VALUE)
        return last_errno();
    const DWORD type = GetFileType(handle);
    /* A console or another character device is closed again and refused with EINVAL. */
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
        CloseHandle(handle);
        return EINVAL;
    }
    *is_pipe = type == FILE_TYPE_PIPE;
    *file = (elexs_file)handle;
    return 0;
}

/* Joins the pieces and hands them over in a single WriteFile, so that a line and the newline put
   before it reach the end of the file as one append. Pieces of more than 8192 bytes together are
   refused with -1 before anything is written. The count given back can be smaller than the total,
   and trace.c compares the two to notice a line that went out in part. */
long elexs_file_write(elexs_file file, int is_pipe, const struct elexs_piece *pieces, int count)
{
    char joined[8192];
    size_t length = 0;
    for (int i = 0; i < count; ++i) {
        /* Compared with the room left rather than by adding the lengths, as a sum could wrap
           around. */
        if (pieces[i].length > sizeof joined - length)
            return -1;
        memcpy(joined + length, pieces[i].bytes, pieces[i].length);
        length += pieces[i].length;
    }
    const HANDLE handle = (HANDLE)file;
    /* Asked before writing, since a write to a full pipe could block the caller until somebody
       reads. Any answer but 1 gives the line up without writing. */
    if (is_pipe && elexs_pipe_has_room(handle, length) != 1)
        return -1;
    DWORD written = 0;
    if (!WriteFile(handle, joined, (DWORD)length, &written, NULL))
        return -1;
    return (long)written;
}

void elexs_file_close(elexs_file file)
{
    if (file != ELEXS_NO_FILE)
        CloseHandle((HANDLE)file);
}

/* A path in UTF-8 from a wide one, as a new string; NULL when it cannot be. */
static char *utf8_of(const wchar_t *wide)
{
    /* With -1 as the length the terminating zero is counted and converted too, so the size is that
       of the whole string. */
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
    char *text = size > 0 ? malloc((size_t)size) : NULL;
    if (text != NULL && WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, size, NULL, NULL) <= 0) {
        free(text);
        return NULL;
    }
    return text;
}

/* What GetFinalPathNameByHandleW names a file by, as a new string: \\?\C:\... and
 * \\?\UNC\server\share\... in the forms every other call here takes as well. */
static char *final_path_of(HANDLE handle)
{
    wchar_t *final = malloc(WIDE_CAPACITY * sizeof *final);
    if (final == NULL)
        return NULL;
    const DWORD length = GetFinalPathNameByHandleW(handle, final, WIDE_CAPACITY, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    char *path = NULL;
    /* A result of WIDE_CAPACITY or more is the size that would have been needed, not a path in the
       buffer, and 0 is a failure; both leave path NULL. */
    if (length > 0 && length < WIDE_CAPACITY) {
        const wchar_t *shown = final;
        /* In \\?\UNC\server\share the character at index 6 is the C and a backslash follows it.
           Making the C a backslash and starting there gives \\server\share without moving
           anything. */
        if (wcsncmp(shown, L"\\\\?\\UNC\\", 8) == 0) {
            final[6] = L'\\';
            shown = final + 6;
        } else if (wcsncmp(shown, L"\\\\?\\", 4) == 0) {
            /* Skips the four characters of the prefix: \\?\C:\a becomes C:\a. */
            shown += 4;
        }
        path = utf8_of(shown);
    }
    free(final);
    return path;
}

/* Gives a new string, which the caller frees: the final target when path is a link that can be
   resolved, else a copy of path. A missing file or a broken link therefore gives path itself, and
   NULL is left for the case that the copy finds no memory. */
char *elexs_link_target(const char *path)
{
    wchar_t *wide = wide_of(path);
    char *target = NULL;
    if (wide != NULL) {
        const DWORD attributes = GetFileAttributesW(wide);
        /* Only a reparse point is opened. The open follows it to its end, because
           FILE_FLAG_OPEN_REPARSE_POINT is absent, and FILE_FLAG_BACKUP_SEMANTICS is what lets a
           folder be opened too. */
        const HANDLE handle = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                                  ? CreateFileW(wide, FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL)
                                  : INVALID_HANDLE_VALUE;
        if (handle != INVALID_HANDLE_VALUE) {
            target = final_path_of(handle);
            CloseHandle(handle);
        }
        free(wide);
    }
    return target != NULL ? target : _strdup(path);
}

/* A new file beside path, named after it: .name.<process>.<tick>.<try>, made new (CREATE_NEW
 * refuses any name that is there), shared for deletion so that an interrupt can remove it while it
 * is open. The folder's rights are the new file's, as for any file made there. */
int elexs_file_create_beside(const char *path, unsigned new_mode, elexs_file *file, char **temporary)
{
    (void)new_mode;
    const char *name = path;
    for (const char *p = path; *p != '\0'; ++p) {
        /* A colon ends the folder part only straight after a drive letter. For C:\a\set.txt the
           name is set.txt, and the new file becomes something like C:\a\.set.txt.1f4.3e8.0, in the
           same folder, so that the later move stays on one volume. */
        if (*p == '\\' || *p == '/' || (p == path + 1 && *p == ':'))
            name = p + 1;
    }
    /* Beyond the path itself the name needs four dots, two numbers of up to 8 hex digits, a try of
       up to 2 digits and the zero: 23 characters, within the 40 added. */
    const size_t capacity = strlen(path) + 40;
    char *made = malloc(capacity);
    if (made == NULL)
        return ENOMEM;
    /* Only a name that is already taken leads to another try with the next number; other failures
       end the search at once. */
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        snprintf(made, capacity, "%.*s.%s.%lx.%lx.%u", (int)(name - path), path, name,
                 (unsigned long)GetCurrentProcessId(), (unsigned long)GetTickCount(), attempt);
        wchar_t *wide = wide_of(made);
        if (wide == NULL) {
            free(made);
            return ENAMETOOLONG;
        }
        /* Others may read or remove the new file but not open it to write, so its content comes
           from this handle alone. */
        const HANDLE handle = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, NULL);
        free(wide);
        if (handle != INVALID_HANDLE_VALUE) {
            *file = (elexs_file)handle;
            *temporary = made;
            return 0;
        }
        /* On success the caller owns both the handle and the name in *temporary; on the failure
           paths made is freed here and neither is set. */
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            const int failure = last_errno();
            free(made);
            return failure;
        }
    }
    free(made);
    return EEXIST;
}

/* Puts the content on the disk before closing, so that a file later moved over another is not a
   name with its data still to come. The handle is closed even when the flush fails, and the first
   failure is the one reported. */
int elexs_file_sync_close(elexs_file file)
{
    const HANDLE handle = (HANDLE)file;
    int failure = FlushFileBuffers(handle) ? 0 : last_errno();
    if (!CloseHandle(handle) && failure == 0)
        failure = last_errno();
    return failure;
}

/* MoveFileExW replaces what is at path, a link as the link itself: the caller has taken the
 * link's target for path where the target is meant. */
int elexs_file_move_over(const char *temporary, const char *path)
{
    wchar_t *from = wide_of(temporary);
    wchar_t *to = wide_of(path);
    /* Either conversion may have failed; free takes the NULL of the one that did. */
    int failure = from == NULL || to == NULL ? ENAMETOOLONG : 0;
    /* Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy
       that others could see half done. When the move fails, the temporary file is left for the
       caller to remove. */
    if (failure == 0 && !MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failure = last_errno();
    free(from);
    free(to);
    return failure;
}

void elexs_folder_sync_of(const char *path)
{
    (void)path; /* MOVEFILE_WRITE_THROUGH has put the move on the disk */
}

/* A failure is not reported: a file that is missing or held by another program is simply left as
   it is. */
void elexs_remove_file(const char *path)
{
    wchar_t *wide = wide_of(path);
    if (wide == NULL)
        return;
    DeleteFileW(wide);
    free(wide);
}

/* The library's own files are in %LOCALAPPDATA%, which is the user's alone: what is looked at
 * is that the file is a file and no link (a reparse point). */
static int is_plain_file(DWORD attributes)
{
    return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

/* Reads the attributes by name without opening the file, so a link is seen as the link and not as
   its target. A folder, link or device gives ELOOP, and *size is set only for a plain file. */
int elexs_own_file_size(const char *path, uint64_t *size)
{
    wchar_t *wide = wide_of(path);
    if (wide == NULL)
        return ENAMETOOLONG;
    WIN32_FILE_ATTRIBUTE_DATA found;
    const BOOL got = GetFileAttributesExW(wide, GetFileExInfoStandard, &found);
    free(wide);
    if (!got)
        return last_errno();
    if (!is_plain_file(found.dwFileAttributes))
        return ELOOP;
    *size = (uint64_t)found.nFileSizeHigh << 32 | found.nFileSizeLow;
    return 0;
}

/* The file at path opened to write, a reparse point as itself and then refused; shared with
 * another program doing the same. INVALID_HANDLE_VALUE and *failure when it cannot be. */
static HANDLE open_own_file(const char *path, DWORD disposition, BY_HANDLE_FILE_INFORMATION *info, int *failure)
{
    wchar_t *wide = wide_of(path);
    if (wide == NULL) {
        *failure = ENAMETOOLONG;
        return INVALID_HANDLE_VALUE;
    }
    /* FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so the check below sees it instead of its
       target. Deletion is not shared: the file keeps its name while the handle is open. */
    const HANDLE handle = CreateFileW(wide, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      NULL, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    free(wide);
    if (handle == INVALID_HANDLE_VALUE) {
        *failure = last_errno();
        return INVALID_HANDLE_VALUE;
    }
    /* The check is made on the open handle, not by name, so what is checked is the very file that
       will be written. *info is complete once this has passed. */
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, info)
        || !is_plain_file(info->dwFileAttributes)) {
        CloseHandle(handle);
        *failure = ELOOP;
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

/* Cuts the file to size, or lengthens it when it is shorter. It leaves the file pointer at size,
   so a caller that writes afterwards must set the pointer again. */
static int cut_at(HANDLE handle, uint64_t size)
{
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)size;
    return SetFilePointerEx(handle, at, NULL, FILE_BEGIN) && SetEndOfFile(handle) ? 0 : last_errno();
}

/* Brings the file to exactly length bytes, making it when missing. Bytes already there are judged
   by the file's size and not compared, so the caller must pass the same content each time for the
   result to equal bytes. With 4096 bytes present and a length of 10000, writing starts at 4096 and
   goes on with pieces of 4096 and 1808. After a failure the part written stays, and the next call
   continues from there. */
int elexs_own_file_fill(const char *path, const void *bytes, size_t length)
{
    BY_HANDLE_FILE_INFORMATION info;
    int failure = 0;
    const HANDLE handle = open_own_file(path, OPEN_ALWAYS, &info, &failure);
    if (handle == INVALID_HANDLE_VALUE)
        return failure;
    const uint64_t size = (uint64_t)info.nFileSizeHigh << 32 | info.nFileSizeLow;
    /* Written on from its end while it holds every byte; over all of them when it may not. */
    uint64_t at = info.dwFileAttributes & (FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_COMPRESSED) ? 0 : size;
    /* An ordinary file of the right size needs no write at all. A sparse or compressed one has at
       0 and goes on, since its size does not tell how much disk it really holds. */
    if (size == (uint64_t)length && at == size) {
        CloseHandle(handle);
        return 0;
    }
    /* After this cut an ordinary file has at beyond length, so nothing below is written; a sparse
       or compressed one is still written over from 0. */
    if (size > (uint64_t)length)
        failure = cut_at(handle, length);
    LARGE_INTEGER from;
    from.QuadPart = (LONGLONG)at;
    /* Needed because a fresh handle starts at 0 and cut_at moves the pointer: the blocks below go
       wherever it stands. */
    if (failure == 0 && at < (uint64_t)length && !SetFilePointerEx(handle, from, NULL, FILE_BEGIN))
        failure = last_errno();
    /* A block at a time: a write the full disk refuses takes none of its bytes. */
    while (failure == 0 && at < (uint64_t)length) {
        const DWORD piece = length - at < 4096 ? (DWORD)(length - at) : 4096;
        DWORD written = 0;
        /* A write that succeeds with no bytes is taken as a full disk; otherwise at would stand
           still and the loop would not end. */
        if (!WriteFile(handle, (const char *)bytes + at, piece, &written, NULL))
            failure = last_errno();
        else if (written == 0)
            failure = ENOSPC;
        at += written;
    }
    /* Runs after a failed write too, so that the blocks that did go out reach the disk; the
       earlier failure is kept. */
    if (!FlushFileBuffers(handle) && failure == 0)
        failure = last_errno();
    CloseHandle(handle);
    return failure;
}

/* OPEN_EXISTING makes a missing file a failure instead of creating it. A size beyond the file's
   end would lengthen it, as in cut_at. */
int elexs_own_file_cut(const char *path, uint64_t size)
{
    BY_HANDLE_FILE_INFORMATION info;
    int failure = 0;
    const HANDLE handle = open_own_file(path, OPEN_EXISTING, &info, &failure);
    if (handle == INVALID_HANDLE_VALUE)
        return failure;
    failure = cut_at(handle, size);
    CloseHandle(handle);
    return failure;
}

/* The folder's handle (held, so that it cannot be moved or replaced) and its wide path. */
struct windows_folder {
    HANDLE handle;
    /* Stored in the same allocation as the handle, so a single free releases the whole folder. */
    wchar_t path[];
};

/* Takes over the handle in either case: it is closed here when memory runs out, else by
   elexs_folder_close. The path is copied with its zero, and the caller keeps its own string. */
elexs_folder elexs_windows_folder(HANDLE handle, const wchar_t *path)
{
    const size_t length = wcslen(path);
    struct windows_folder *folder = malloc(sizeof *folder + (length + 1) * sizeof(wchar_t));
    if (folder == NULL) {
        CloseHandle(handle);
        return ELEXS_NO_FOLDER;
    }
    folder->handle = handle;
    memcpy(folder->path, path, (length + 1) * sizeof(wchar_t));
    return (elexs_folder)folder;
}

void elexs_folder_close(elexs_folder handle)
{
    if (handle == ELEXS_NO_FOLDER)
        return;
    struct windows_folder *folder = (struct windows_folder *)handle;
    CloseHandle(folder->handle);
    free(folder);
}

/* folder\name as a new wide string, or NULL. */
static wchar_t *in_folder(elexs_folder handle, const char *name)
{
    /* The caller frees the path. NULL means no memory or a name that does not fit in MAX_PATH
       characters; the folder's own path may be longer. */
    const struct windows_folder *folder = (const struct windows_folder *)handle;
    wchar_t wide_name[MAX_PATH];
    if (elexs_wide_path(name, wide_name, MAX_PATH) != 0)
        return NULL;
    const size_t length = wcslen(folder->path) + 1 + wcslen(wide_name) + 1;
    wchar_t *path = malloc(length * sizeof *path);
    if (path != NULL)
        swprintf(path, length, L"%ls\\%ls", folder->path, wide_name);
    return path;
}

static struct timespec timespec_of(FILETIME time)
{
    /* A FILETIME counts 100 ns steps from 1601, so the steps up to 1970 come off first. A rest of
       1234567 steps then becomes 123456700 ns. */
    const int64_t ticks = ((int64_t)time.dwHighDateTime << 32 | time.dwLowDateTime) - 116444736000000000LL;
    const struct timespec stamp = {(time_t)(ticks / 10000000), (long)(ticks % 10000000) * 100};
    return stamp;
}

static FILETIME filetime_of(const struct timespec *when)
{
    /* The reverse of timespec_of; nanoseconds below a full 100 are dropped. The casts below split
       the count into its low and high 32 bits. */
    const int64_t ticks = (int64_t)when->tv_sec * 10000000 + when->tv_nsec / 100 + 116444736000000000LL;
    FILETIME time = {(DWORD)ticks, (DWORD)(ticks >> 32)};
    return time;
}

int elexs_folder_is_users(elexs_folder handle)
{
    /* Asked of the held handle rather than the path, so the answer is about the folder that is
       really in use. */
    return elexs_handle_is_users(((const struct windows_folder *)handle)->handle);
}

int elexs_folder_user_may_write(elexs_folder handle)
{
    return elexs_handle_lets_user_add_file(((const struct windows_folder *)handle)->handle);
}

/* Lists the plain files whose names wanted accepts and gives their number, or -1 when the search
   cannot start. The caller frees the names and the array. When memory runs out on the way, the
   entries gathered so far are given back. */
long elexs_folder_list(elexs_folder handle, int (*wanted)(const char *name), struct elexs_record_file **entries)
{
    *entries = NULL;
    const struct windows_folder *folder = (const struct windows_folder *)handle;
    /* Three more characters: the backslash, the star and the zero. */
    const size_t length = wcslen(folder->path) + 3;
    wchar_t *pattern = malloc(length * sizeof *pattern);
    if (pattern == NULL)
        return -1;
    swprintf(pattern, length, L"%ls\\*", folder->path);
    WIN32_FIND_DATAW found;
    /* FindExInfoBasic leaves out the short 8.3 names, which are not used here. */
    const HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, NULL, 0);
    free(pattern);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
    long count = 0;
    size_t room = 0;
    void *list = NULL;
    do {
        /* In a do loop, continue goes to the condition at the bottom, so FindNextFileW still moves
           on to the next file. */
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
            continue;
        char name[MAX_PATH * 3];
        if (WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name, NULL, NULL) <= 0 || !wanted(name))
            continue;
        /* Making room may move the array, so *entries is set again after each growth and before
           the new entry is filled in. */
        if (list_room_for_one(&list, &room, (size_t)count, sizeof **entries) != 0)
            break;
        *entries = list;
        /* found and name are overwritten in the next round, so the entry needs a string of its
           own. Without one the entry is not counted, and the list stays whole. */
        char *copy = strdup(name);
        if (copy == NULL)
            break;
        /* What the file holds on disk: a compressed or sparse file holds less than its size. */
        uint64_t held = (uint64_t)found.nFileSizeHigh << 32 | found.nFileSizeLow;
        int users = 0;
        wchar_t *path = in_folder(handle, name);
        /* Without a path the entry is still listed, with its plain size and marked as not the
           user's. */
        if (path != NULL) {
            DWORD high = 0;
            const DWORD low = GetCompressedFileSizeW(path, &high);
            /* 0xffffffff can also be the true low half of a large size; the last error tells the
               two apart. */
            if (low != INVALID_FILE_SIZE || GetLastError() == NO_ERROR)
                held = (uint64_t)high << 32 | low;
            users = elexs_path_is_users(path);
            free(path);
        }
        /* The creation time serves as the file's identity: elexs_folder_remove_unless_held
           compares it, so that it removes the file listed here and not a later one of the same
           name. */
        const FILETIME made = found.ftCreationTime;
        (*entries)[count] = (struct elexs_record_file){
            copy, held, timespec_of(found.ftLastWriteTime),
            {(uint64_t)made.dwHighDateTime << 32 | made.dwLowDateTime, 0}, users};
        ++count;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

/* Gives 1 when the file is gone, including when it was already missing, and 0 when it is still
   there. A writer's handle from elexs_folder_create shares reading only, which is what makes the
   open below fail. */
int elexs_folder_remove_unless_held(elexs_folder folder, const struct elexs_record_file *entry)
{
    wchar_t *path = in_folder(folder, entry->name);
    if (path == NULL)
        return 0;
    /* The program writing a part shares no delete: this open fails while it holds it. */
    const HANDLE handle = CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    free(path);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    int gone = 0;
    FILE_BASIC_INFO basic;
    /* Looked at through the handle that will do the removing, so no other file can take the name
       between check and removal. A different creation time or a link leaves the file alone. */
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        && (uint64_t)basic.CreationTime.QuadPart == entry->identity[0]
        && !(basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        /* This only marks the file; it disappears once the last handle to it is closed. */
        FILE_DISPOSITION_INFO disposition = {TRUE};
        gone = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    }
    CloseHandle(handle);
    return gone;
}

/* Makes a new record file, failing when the name exists. On success the caller owns *file and uses
   it with elexs_file_append, elexs_file_truncate and elexs_file_set_written. */
int elexs_folder_create(elexs_folder folder, const char *name, elexs_file *file)
{
    wchar_t *path = in_folder(folder, name);
    if (path == NULL)
        return ENAMETOOLONG;
    /* Readers may read it; nobody may remove or write it while it is written here. */
    const HANDLE handle = CreateFileW(path, GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, NULL, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, NULL);
    free(path);
    if (handle == INVALID_HANDLE_VALUE)
        return last_errno();
    *file = (elexs_file)handle;
    return 0;
}

long elexs_file_append(elexs_file file, const void *bytes, size_t length, int *failure)
{
    const HANDLE handle = (HANDLE)file;
    LARGE_INTEGER end = {0};
    /* This handle, unlike the line log's, has no append mode, and elexs_file_truncate moves its
       pointer, so the end is sought before each write. */
    SetFilePointerEx(handle, end, NULL, FILE_END);
    DWORD written = 0;
    if (!WriteFile(handle, bytes, (DWORD)length, &written, NULL)) {
        *failure = last_errno();
        /* A failed write that still took some bytes reports them with *failure set, so that the
           caller can know how far the file has grown. A short write that succeeds leaves *failure
           alone, so the count has to be compared with length. */
        return written > 0 ? (long)written : -1;
    }
    return (long)written;
}

int elexs_file_truncate(elexs_file file, uint64_t size)
{
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)size;
    /* The pointer stays at the new end, and a size beyond the old end lengthens the file. */
    return SetFilePointerEx((HANDLE)file, at, NULL, FILE_BEGIN) && SetEndOfFile((HANDLE)file) ? 0 : -1;
}

void elexs_file_set_written(elexs_file file, const struct timespec *when)
{
    const FILETIME time = filetime_of(when);
    /* The two NULLs leave the creation and access times as they are; a changed creation time would
       break the identity that elexs_folder_list gives the file. */
    SetFileTime((HANDLE)file, NULL, NULL, &time);
}

struct timespec elexs_wall_timespec(void)
{
    return elexs_timespec_of_ns(elexs_wall_now_ns());
}

/* For measuring spans of time, as setting the wall clock does not move it; it says nothing about
   the date, for which elexs_wall_timespec is there. */
struct timespec elexs_monotonic_timespec(void)
{
    return elexs_timespec_of_ns(elexs_now_ns());
}

long elexs_process_number(void)
{
    return (long)GetCurrentProcessId();
}
