// velorin-log: the line log of the serial-link library, the record above all, for people: switch
// the record on and off, and read it back as a table, a summary or a plot.
#include "CommandStart.h"
#include "Commands.h"
#include "OutputFile.h"
#include "VelorinVersion.h"

#include "BatchedLineReader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The whole help text in one literal, shared by two exits of main: asked for with --help it goes
// to standard output with status 0, after a wrong command line to standard error with status 2.
const char kUsage[] =
    "Usage: velorin-log record [on|off] [--system]\n"
    "       velorin-log cycles [LOG...] [-o FILE] [--from TIME] [--to TIME]\n"
    "       velorin-log summary [LOG...] [--from TIME] [--to TIME]\n"
    "       velorin-log plot [LOG...] -o FILE.png|FILE.svg [--size WxH] [--from TIME] [--to TIME]\n"
    "       velorin-log --help | --version\n"
    "Keeps the line log of Velorin's serial link on request (the record) and reads it back.\n"
    "\n"
    "  record              whether the record is on, where it is kept and what it holds\n"
    "  record on|off       switch the record on or off for this user\n"
    "    --system          the same for every user of the machine (needs root)\n"
    "  cycles              one CSV row per exchange of the logs\n"
    "  summary             what the logs hold, in short\n"
    "  plot                a picture of the readings over time\n"
    "  LOG                 line logs to read, in order; the record when none is named;\n"
    "                      - is standard input (not for plot)\n"
    "  -o, --output FILE   where cycles writes its table (standard output when not given),\n"
    "                      the picture plot draws (.png or .svg; needed)\n"
    "  --from TIME         only what comes from TIME on\n"
    "  --to TIME           only what comes up to TIME\n"
    "                      TIME: the log's seconds (754.2), a clock time (2026-12-19T10:32:05,\n"
    "                      with .mmm and +01:00 or Z if wanted; else the recording machine's\n"
    "                      local time) or a time of day (12:15:41) on the log's only day\n"
    "  --size WxH          plot's picture in pixels, 200x150 to 4000x3000 (1200x600)\n"
    "  -h, --help          this help; after a subcommand, that subcommand's\n"
    "  --version           the version of velorin-log\n"
    "See velorin-log(1).\n";

// One row of the dispatch table: the word main compares with argv[1], and the function to run for
// it. What run returns passes through finishStandardOutput on its way to the exit status.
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

// A reading command on a system that refuses it the threads it reads with ends with the
// reason, its output file removed as it unwinds, rather than killed by the uncaught exception.
int runTellingThreadsNotStarted(const Subcommand &subcommand, int argc, char **argv)
{
    try {
        // The program's name is dropped: for "velorin-log cycles a.log" argc goes from 3 to 2 and
        // argv[0] becomes "cycles", so a subcommand finds its own first argument at argv[1], and
        // argv[argc] is still the null pointer.
        return subcommand.run(argc - 1, argv + 1);
    } catch (const linelog::ReadingThreadsNotStarted &e) {
        std::fprintf(stderr, "velorin-log %s: %s\n", subcommand.name, e.what());
        // 1, as against the 2 main returns for a command line it cannot use.
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    prepareStandardStreams();
    std::vector<std::string> arguments = commandArguments(argc, argv);
    // These point into the strings of arguments, which must be neither changed in number nor
    // destroyed while a subcommand runs; both vectors last until main returns.
    std::vector<char *> pointers;
    for (std::string &argument : arguments)
        pointers.push_back(argument.data());
    // C promises a null pointer at argv[argc], so the rebuilt list ends with one too; argc below
    // is taken from arguments and does not count it.
    pointers.push_back(nullptr);
    argc = int(arguments.size());
    argv = pointers.data();
    // Only the first argument is looked at here, so "cycles --help" goes on to the subcommand. The
    // argc test keeps strcmp from the null pointer when there are no arguments.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velorin-log %s\n", VELORIN_VERSION);
        return 0;
    }
    if (argc >= 2) {
        // A match returns from inside the loop, so the line after it is reached only when no name
        // was equal to argv[1].
        for (const Subcommand &subcommand : kSubcommands) {
            if (std::strcmp(argv[1], subcommand.name) == 0)
                return finishStandardOutput(subcommand.name, runTellingThreadsNotStarted(subcommand, argc, argv));
        }
        std::fprintf(stderr, "velorin-log: no such subcommand: %s\n", argv[1]);
    }
    std::fputs(kUsage, stderr);
    return 2;
}
