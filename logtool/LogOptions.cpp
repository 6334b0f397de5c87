/*
 * Turns a subcommand's arguments into a LogOptions, or into an exit status when the command is to
 * stop there. parseLogOptions takes the options first, then the logs, falling back on the record's
 * files, and has logsLookLikeLineLogs refuse files of another kind. Times of day wait in a list
 * meanwhile, since only CLOCK lines in the logs can date them; placeTimesOfDay then reads the logs
 * once just for that. After the command's own reading, readingStatus and tellReadingEnd turn its
 * figures into a status and a closing message.
 */
#include "LogOptions.h"

#include "InputCheck.h"
#include "LineReader.h"
#include "RecordLocation.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Above any character's value, so that a long option's code cannot be taken for 'o', 'h' or
// getopt's own ':' and '?'.
enum : int { kFrom = 1000, kTo, kSize };

// For 800x600 the first strtol stops at the x and the second must end at the closing NUL. Width
// and height are written only once both pass, so a refused size leaves the caller's values as they
// were.
bool parseSize(const char *text, int *width, int *height)
{
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older error would look like one of
    // these numbers'.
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

// Gives back the status for a usage error, so that a caller tells the mistake and sets its status
// in one statement.
int usageError(const AcceptedLogOptions &accepted, const std::string &what)
{
    std::fprintf(stderr, "velorin-log %s: %s\n%s", accepted.command, what.c_str(), accepted.usage);
    return 2;
}

// The local dates of the log's first and last dated lines, each file dated by its own CLOCK
// lines, as the exchanges are. Read once before the reading proper, only for a time of day.
struct LogDays {
    bool dated = false;
    std::int64_t first = 0;
    std::int64_t last = 0;
};

LogDays logDays(const std::vector<std::string> &logs)
{
    LogDays days;
    linelog::LineReader reader(logs, nullptr);  // bad lines are told by the reading proper
    linelog::SourcedLineView line;
    bool clocked = false;
    std::uint32_t file = 0;
    linelog::WallClock base;
    std::int64_t baseMicros = 0;
    while (reader.next(&line)) {
        // A CLOCK line dates only its own file: lines before the next file's first CLOCK line stay
        // undated and are passed over.
        if (line.file != file) {
            file = line.file;
            clocked = false;
        }
        if (line.line.word == linelog::Word::Clock) {
            clocked = true;
            base = line.line.clock;
            baseMicros = line.line.micros;
        }
        if (!clocked)
            continue;
        const std::int64_t sinceClock = line.line.micros - baseMicros;
        // Division truncates towards zero, so a line timed before its CLOCK line needs one
        // millisecond more taken off: -1500 microseconds give -1, then -2. Without it, a line half
        // a millisecond before a midnight CLOCK would count to the day after.
        const linelog::WallClock at{base.utcMillis + sinceClock / 1000 - (sinceClock % 1000 < 0 ? 1 : 0),
                                    base.offsetMinutes};
        const std::int64_t day = linelog::localDay(at);
        if (!days.dated)
            days.first = day;
        days.last = day;
        days.dated = true;
    }
    return days;
}

// The day is already a local one, so it is formatted with offset 0; another offset could move it
// to a neighbouring date.
std::string dateText(std::int64_t day)
{
    return linelog::formatWallClock(linelog::WallClock{day * 86400000, 0}).substr(0, 10);
}

// A time of day given to --from or --to, placed on the log's day. False, told, when the log
// has no clock time or spans more than one day, where a time alone says no moment.
bool placeTimesOfDay(const AcceptedLogOptions &accepted, LogOptions &options,
                     const std::vector<std::pair<const char *, std::int64_t>> &timesOfDay, int *status)
{
    if (timesOfDay.empty())
        return true;
    const char *const name = timesOfDay.front().first;
    // Refused before logDays runs, which would use up the input that the command's own reading
    // needs.
    for (const std::string &log : options.logs) {
        if (log == "-") {
            *status = usageError(accepted, std::string(name)
                                               + " with a time of day needs the log's date, and standard input "
                                                 "can be read only once: give the date too (2026-12-19T12:15:41)");
            return false;
        }
    }
    const LogDays days = logDays(options.logs);
    // Status 1 from here on, not 2: the command line is well formed, but this log cannot answer
    // it.
    if (!days.dated) {
        std::fprintf(stderr,
                     "velorin-log %s: %s is a time of day, but the log has no CLOCK line to date it by; "
                     "give log seconds (754.2) instead\n",
                     accepted.command, name);
        *status = 1;
        return false;
    }
    if (days.first != days.last) {
        std::fprintf(stderr,
                     "velorin-log %s: %s is a time of day, but the log spans %s to %s, so that time comes on more "
                     "than one day; give the date too (%sT12:15:41)\n",
                     accepted.command, name, dateText(days.first).c_str(), dateText(days.last).c_str(),
                     dateText(days.first).c_str());
        *status = 1;
        return false;
    }
    // First and last day are equal here, so either serves. The entries are placed in the order
    // given: of two --from times of day the later one stands.
    for (const auto &[option, millis] : timesOfDay)
        (std::string(option) == "--from" ? options.range.from : options.range.to) = linelog::placeOnDay(days.first, millis);
    return true;
}

} // namespace

// No value means the command ends with *status, which is 0 after --help. On success *status is
// left untouched.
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
    std::vector<std::pair<const char *, std::int64_t>> timesOfDay;
    // getopt keeps its place in globals, so the scan is set to start just after the subcommand's
    // name; its own messages are switched off because usageError tells them.
    optind = 1;
    opterr = 0;
    for (;;) {
        // The leading colon makes a missing value come back as ':' rather than '?', so the two
        // mistakes get different messages.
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
            const char *const name = option == kFrom ? "--from" : "--to";
            // Only noted here, as the logs that give the day may come later in argv. The name kept
            // with it is a string literal, so the pointer outlives the loop.
            if (const std::optional<std::int64_t> timeOfDay = linelog::parseTimeOfDay(optarg)) {
                timesOfDay.emplace_back(name, *timeOfDay);
                break;
            }
            std::optional<linelog::TimeBound> bound = linelog::parseTimeBound(optarg, &reason);
            if (!bound) {
                *status = usageError(accepted, std::string(name) + " " + reason + ", nor a time of day (12:15:41)");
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
        // A value is missing only when the option is the last argument; getopt has stepped past it
        // by then, hence optind - 1.
        case ':':
            *status = usageError(accepted, std::string(argv[optind - 1]) + " needs a value");
            return std::nullopt;
        default:
            *status = usageError(accepted, std::string("unknown option ") + argv[optind - 1]);
            return std::nullopt;
        }
    }
    // An empty file name counts as none, so -o "" is refused as well.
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
    // The reason has been told by the check itself. It comes before the times of day are placed,
    // so that a packed log is named as such rather than as one without a CLOCK line.
    if (!logsLookLikeLineLogs(accepted.command, options.logs)) {
        *status = 1;
        return std::nullopt;
    }
    if (!placeTimesOfDay(accepted, options, timesOfDay, status))
        return std::nullopt;
    return options;
}

// Lines that could not be read do not fail the command; a file that could not be read does.
int readingStatus(const linelog::ReadFigures &figures)
{
    return figures.unreadableFiles > 0 ? 1 : 0;
}

int tellReadingEnd(const char *command, const linelog::ReadFigures &figures)
{
    // Widened to the type that %llu prints.
    const unsigned long long badLines = figures.badLines;
    if (badLines > 0)
        std::fprintf(stderr, "velorin-log %s: %llu line%s of the log could not be read (told above) and %s left out\n",
                     command, badLines, badLines == 1 ? "" : "s", badLines == 1 ? "was" : "were");
    return readingStatus(figures);
}
