// Stand-in until the record's own subcommand is merged.
#include "Commands.h"

#include <cstdio>

int runRecordCommand(int, char **)
{
    std::fputs("velorin-log record: not built in this version\n", stderr);
    return 1;
}
