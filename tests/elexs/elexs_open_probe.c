/* A second program on the same line. Given a mode, it opens the port that mode names through
 * the library, prints what OPENCOM gave and closes it again; the library's complaints go to
 * stderr. Given --plain and a device path, it opens the device with a plain open(2), as any
 * other program would, and prints "opened" or the error's name (EBUSY, EACCES, ...). Given
 * --calls, a count and a mode, it opens the port and makes that many TIMEINIT calls, as a second
 * program recording into the same folder would. */
#define _GNU_SOURCE
#include "elexs.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "--plain") == 0) {
        const int fd = open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            const char *name = strerrorname_np(errno);
            printf("%s\n", name != NULL ? name : "unknown error");
            return 0;
        }
        close(fd);
        printf("opened\n");
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "--calls") == 0) {
        const long calls = strtol(argv[2], NULL, 10);
        printf("%d\n", OPENCOM(argv[3]));
        for (long i = 0; i < calls; ++i)
            TIMEINIT();
        CLOSECOM();
        return 0;
    }
    if (argc != 2) {
        fprintf(stderr, "usage: %s MODE | %s --plain DEVICE\n", argv[0], argv[0]);
        return 2;
    }
    const int opened = OPENCOM(argv[1]);
    printf("%d\n", opened);
    CLOSECOM();
    return 0;
}
