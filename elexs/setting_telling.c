#include "setting_telling.h"

#include "report.h"

#include <stdint.h>
#include <string.h>

enum {
    /* Files (with their content) already told about; a program reads four, a test a few more. */
    TOLD_MEMORY = 16,
    /* Bad lines of a file told one by one; the rest are counted in one line. A file of junk
     * would otherwise bury the terminal (and once, with a pipe nobody read, held the program). */
    TOLD_BAD_LINES = 5
};

static uint64_t told[TOLD_MEMORY];
static unsigned told_next;

static uint64_t fnv1a(uint64_t hash, const void *data, size_t size)
{
    const unsigned char *bytes = data;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211u;
    return hash;
}

/* FNV-1a over a file's name and what was found in it (its bytes, or the failure to read it):
 * what was told about a file, so that the same is not told twice. */
static uint64_t fingerprint(const char *file, const void *found, size_t size)
{
    return fnv1a(fnv1a(14695981039346656037u, file, strlen(file) + 1), found, size);
}

int elexs_setting_first_telling(const char *file, const void *found, size_t size)
{
    const uint64_t print = fingerprint(file, found, size);
    for (unsigned i = 0; i < TOLD_MEMORY; ++i) {
        if (told[i] == print)
            return 0;
    }
    told[told_next] = print;
    told_next = (told_next + 1) % TOLD_MEMORY;
    return 1;
}

int elexs_bad_line(struct elexs_bad_lines *lines)
{
    if (lines->count < UINT32_MAX)
        ++lines->count;
    return lines->telling && lines->count <= TOLD_BAD_LINES;
}

void elexs_tell_untold_bad_lines(const struct elexs_bad_lines *lines)
{
    if (!lines->telling || lines->count <= TOLD_BAD_LINES)
        return;
    const unsigned untold = lines->count - TOLD_BAD_LINES;
    elexs_report("%s: %u more bad line%s skipped", lines->shown, untold, untold == 1 ? "" : "s");
}
