#include "setting_telling.h"

#include "report.h"
#include "settings.h"

#include <stdint.h>

enum {
    /* Files (with their content) already told about; a program reads four, a test a few more. */
    TOLD_MEMORY = 16,
    /* Bad lines of a file told one by one; the rest are counted in one line. A file of junk
     * would otherwise bury the terminal (and once, with a pipe nobody read, held the program). */
    TOLD_BAD_LINES = 5
};

static uint64_t told[TOLD_MEMORY];
static unsigned told_next;

int elexs_setting_first_telling(const char *file, const void *found, size_t size)
{
    const uint64_t print = elexs_setting_fingerprint(file, found, size);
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
