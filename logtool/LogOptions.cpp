#include "LogOptions.h"

#include "InputCheck.h"
#include "RecordLocation.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum : int { kFrom = 1000, kTo, kSize };

bool parseSize(const char *text, int *width, int *height)
{
    char *end = nullptr;
    errno = 0;
    const long w = std::strtol(text, &end, 10);
    if (end == text || *end != 'x' || errno != 0)
        return false;
    const char *second = end + 1;
    const long h = std::strtol(second, &end, 10);
    if (end == second || *end != '\0' || errno != 0)
        return false;
    // Large enough to hold the axes' labels, small enough that the picture stays a few tens of
    // megabytes in memory (4000x3000: 48 MB).
    if (w < 200 || h < 150 || w > 4000 || h > 3000)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

int usageError(const AcceptedLogOptions &accepted, const std::string &what)
{
    std::fprintf(stderr, "velorin-log %s: %s\n%s", accepted.command, what.c_str(), accepted.usage);
    return 2;
}

} // namespace

std::optional<LogOptions> parseLogOptions(int argc, char **argv, const AcceptedLogOptions &accepted, int *status)
{
    const option longOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"from", required_argument, nullptr, kFrom},
        {"to", required_argument, nullptr, kTo},
        {"size", required_argument, nullptr, kSize},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    LogOptions options;
    bool outputGiven = false;
    optind = 1;
    opterr = 0;
    for (;;) {
        const int option = getopt_long(argc, argv, ":o:h", longOptions, nullptr);
        if (option == -1)
            break;
        std::string reason;
        switch (option) {
        case 'h':
            std::fputs(accepted.usage, stdout);
            *status = 0;
            return std::nullopt;
        case 'o':
            if (!accepted.output) {
                *status = usageError(accepted, "takes no -o");
                return std::nullopt;
            }
            options.output = optarg;
            outputGiven = true;
            break;
        case kFrom:
        case kTo: {
            std::optional<linelog::TimeBound> bound = linelog::parseTimeBound(optarg, &reason);
            if (!bound) {
                *status = usageError(accepted, std::string(option == kFrom ? "--from " : "--to ") + reason);
                return std::nullopt;
            }
            (option == kFrom ? options.range.from : options.range.to) = bound;
            break;
        }
        case kSize:
            if (!accepted.size) {
                *status = usageError(accepted, "takes no --size");
                return std::nullopt;
            }
            if (!parseSize(optarg, &options.width, &options.height)) {
                *status = usageError(accepted, std::string("--size ") + optarg
                                               + " is not WIDTHxHEIGHT in pixels, 200x150 to 4000x3000");
                return std::nullopt;
            }
            break;
        case ':':
            *status = usageError(accepted, std::string(argv[optind - 1]) + " needs a value");
            return std::nullopt;
        default:
            *status = usageError(accepted, std::string("unknown option ") + argv[optind - 1]);
            return std::nullopt;
        }
    }
    if (accepted.outputRequired && (!outputGiven || options.output.empty())) {
        *status = usageError(accepted, "needs -o FILE");
        return std::nullopt;
    }
    for (int i = optind; i < argc; ++i) {
        if (!accepted.standardInput && std::strcmp(argv[i], "-") == 0) {
            *status = usageError(accepted, "cannot read standard input: it reads its logs twice; name a file");
            return std::nullopt;
        }
        options.logs.emplace_back(argv[i]);
    }
    if (options.logs.empty()) {
        options.logs = recordFiles();
        if (options.logs.empty()) {
            const std::string folder = recordFolder();
            std::fprintf(stderr,
                         "velorin-log %s: no log named, and no record in %s; switch the record on with "
                         "\"velorin-log record on\", or name a line log\n",
                         accepted.command, folder.empty() ? "its folder" : folder.c_str());
            *status = 1;
            return std::nullopt;
        }
    }
    if (!logsLookLikeLineLogs(accepted.command, options.logs)) {
        *status = 1;
        return std::nullopt;
    }
    return options;
}

int tellReadingEnd(const char *command, const linelog::ReadFigures &figures)
{
    const unsigned long long badLines = figures.badLines;
    if (badLines > 0)
        std::fprintf(stderr, "velorin-log %s: %llu line%s of the log could not be read (told above) and %s left out\n",
                     command, badLines, badLines == 1 ? "" : "s", badLines == 1 ? "was" : "were");
    return figures.unreadableFiles > 0 ? 1 : 0;
}
