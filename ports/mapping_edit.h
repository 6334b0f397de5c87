/* A ports file's text with one name's mapping changed, every other line and comment kept as it
 * was. Lines "naming" COMn are its mapping and any line that starts with COMn but is broken or
 * repeated (the library skips those): after a change there is at most one. Every line keeps its
 * line end; a line added, or one the last line lacked, gets the file's: CR LF when every line of
 * it ends so, else LF. Pure functions. */
#ifndef VELORIN_PORTS_MAPPING_EDIT_H
#define VELORIN_PORTS_MAPPING_EDIT_H

#include <stddef.h>

struct edited_text {
    char *text; /* a new buffer the caller frees; NULL when memory ran out */
    size_t size;
    unsigned removed; /* lines naming the port that were taken out (set: beyond the first) */
    int replaced;     /* set: an existing line was rewritten rather than one added */
    int had_echo;     /* set: the mapping it replaced had the word echo */
};

/* The first line naming COMn becomes "COM<n> <path>", or "COM<n> <path> echo" with echo,
 * keeping its comment; later ones go. With none, the mapping is added at the end (after a
 * heading comment, in an empty file). */
struct edited_text mapping_edit_set(const char *text, size_t size, unsigned port,
                                    const char *path, int echo);

/* Every line naming COMn goes. */
struct edited_text mapping_edit_unset(const char *text, size_t size, unsigned port);

#endif
