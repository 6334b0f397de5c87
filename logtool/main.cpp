// velorin-log: the line log of the serial-link library, the record above all, for people: switch
// the record on and off, and read it back as a table, a summary or a plot.
#include "Commands.h"
#include "OutputFile.h"

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: velorin-log record [on|off] [--system]\n"
    "       velorin-log cycles [LOG...] [-o FILE]\n"
    "       velorin-log summary [LOG...]\n"
    "       velorin-log plot [LOG...] -o FILE.png|FILE.svg\n"
    "       velorin-log --help\n"
    "Keeps the line log of Velorin's serial link on request (the record) and reads it back.\n"
    "See velorin-log(1).\n";

struct Subcommand {
    const char *name;
    int (*run)(int, char **);
};

const Subcommand kSubcommands[] = {
    {"record", runRecordCommand},
    {"cycles", runCyclesCommand},
    {"summary", runSummaryCommand},
    {"plot", runPlotCommand},
};

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2) {
        for (const Subcommand &subcommand : kSubcommands) {
            if (std::strcmp(argv[1], subcommand.name) == 0)
                return finishStandardOutput(subcommand.name, subcommand.run(argc - 1, argv + 1));
        }
        std::fprintf(stderr, "velorin-log: no such subcommand: %s\n", argv[1]);
    }
    std::fputs(kUsage, stderr);
    return 2;
}
