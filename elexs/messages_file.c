/*
 * Appends one dated line to a log that is opened, written and closed within each call, so no file
 * stays open between calls. The size learned on opening decides whether the log is first moved
 * aside and opened anew. With no folder or no open file, the line is dropped silently.
 */
#include "messages_file.h"

#include "make_folders.h"

#include <stdio.h>
#include <string.h>

enum { STAMP_CAPACITY = 32, LINE_CAPACITY = 4096 };

static const char current[] = "messages.log";
static const char former[] = "messages.old.log";

void elexs_messages_file_append(const char *line, size_t length)
{
    char folder[1024];
    elexs_messages_folder(folder, sizeof folder);
    if (folder[0] == '\0')
        return;
    /* The result is not looked at, since EEXIST is the usual one. */
    elexs_make_one_folder(folder, 0700);
    if (elexs_messages_is_link(folder, current))
        return; /* never written through a link */
    uint64_t size = 0;
    elexs_file file = elexs_messages_open(folder, current, &size);
    if (file == ELEXS_NO_FILE)
        return;
    /* The size is from before this line, so the file may pass the limit before it is moved. */
    if (size > ELEXS_MESSAGES_LIMIT) {
        elexs_messages_close(file);
        elexs_messages_move(folder, current, former);
        file = elexs_messages_open(folder, current, &size);
        if (file == ELEXS_NO_FILE)
            return;
    }
    /* Local time in front, as the messages file is read on its own. */
    struct tm now;
    elexs_messages_local_time(&now);
    char dated[STAMP_CAPACITY + LINE_CAPACITY];
    const int stamp = snprintf(dated, STAMP_CAPACITY, "%04d-%02d-%02dT%02d:%02d:%02d ", now.tm_year + 1900,
                               now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    /* snprintf gives the length it wanted, so a stamp that was cut or failed is left out whole. */
    const size_t at = stamp > 0 && stamp < STAMP_CAPACITY ? (size_t)stamp : 0;
    if (length > LINE_CAPACITY)
        length = LINE_CAPACITY;
    memcpy(dated + at, line, length);
    elexs_messages_write(file, dated, at + length);
    elexs_messages_close(file);
}
