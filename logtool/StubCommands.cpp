// Placeholders for the subcommands that read the record, until their own files replace this one.
#include "Commands.h"

#include <cstdio>

namespace {

int notBuiltYet(const char *name)
{
    std::fprintf(stderr, "velorin-log: %s is not built yet\n", name);
    return 2;
}

} // namespace

int runCyclesCommand(int, char **)
{
    return notBuiltYet("cycles");
}

int runSummaryCommand(int, char **)
{
    return notBuiltYet("summary");
}

int runPlotCommand(int, char **)
{
    return notBuiltYet("plot");
}
