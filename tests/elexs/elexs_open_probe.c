/* A second program on the same line: opens the port named on the command line through the
 * library, prints what OPENCOM gave, closes it again. The library's complaints go to stderr. */
#include "elexs.h"

#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s MODE\n", argv[0]);
        return 2;
    }
    const int opened = OPENCOM(argv[1]);
    printf("%d\n", opened);
    CLOSECOM();
    return 0;
}
