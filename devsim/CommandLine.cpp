/*
 * Turns the program's arguments into one Options value, or into a one-line reason why they cannot
 * be used, and builds the help text. Text goes through small strict readers that give nothing on
 * bad input. The option loop stores what they return and notes which of two groups, the device's
 * own rules or the replay, each option belongs to. Rules that involve several options are checked
 * once the loop has ended, so the order on the command line does not matter. Nothing is printed or
 * started here: the caller gets the result and acts on it.
 */
#include "CommandLine.h"

#include <cstdlib>
#include <getopt.h>

namespace devsim {

namespace {

// A whole decimal number within [low, high], nothing else.
std::optional<unsigned long> number(const std::string &text, unsigned long low, unsigned long high)
{
    // Signs, spaces and an empty text are refused here, which strtoul alone would let through or
    // read as 0. At most nine digits pass, so the largest value is 999999999, which fits even a
    // 32-bit unsigned long, and the conversion below cannot overflow. Leading zeros count as
    // digits: 007 gives 7, but ten digits are refused whatever their value.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9)
        return std::nullopt;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// Splits at commas and gives the whole list or nothing: one bad item discards those already read.
// For "250,252" the items start at 0 and 4. For "250," the second item starts at the end of the
// text, is empty, and makes the list fail, as an empty text does. A list that is returned
// therefore holds at least one value.
std::optional<std::vector<uint8_t>> byteList(const std::string &text)
{
    std::vector<uint8_t> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For the last item comma is npos, so the length is huge and substr cuts it to what is
        // left of the text. The cast below loses nothing because of the limit of 255.
        const auto value = number(text.substr(start, comma - start), 0, 255);
        if (!value)
            return std::nullopt;
        values.push_back(static_cast<uint8_t>(*value));
        if (comma == std::string::npos)
            return values;
        start = comma + 1;
    }
}

} // namespace

// On failure *error is written without a null check, so error must point to a string; on success
// it is left untouched. An option given twice keeps its last value. getopt_long keeps its place in
// global variables, so two calls must not overlap.
std::optional<Options> parseCommandLine(int argc, char **argv, std::string *error)
{
    // Numbering starts at 256, above the character codes getopt_long may also return ('h', ':' and
    // '?'), so no long option can be taken for one of them.
    enum { Link = 256, Values, Constant, Silent, UnplugAfter, Garbage, Flood, Pace, AnswerDelay, AdapterLatency, LateOnce,
           LatePosition, LateBy, LateToo, LoseSample, Echo, AnswerTwice, LateCropBurst, Replay, From, To, Speed, Loop, ExitAtEnd, Check,
           Version };
    // The null third field makes getopt_long return the fourth as its result, and the row of zeros
    // ends the table. A new option needs a name in the enum, a row here, a case in the switch and
    // a line in usage().
    static const option longOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, Version},
        {"link", required_argument, nullptr, Link},
        {"values", required_argument, nullptr, Values},
        {"constant", required_argument, nullptr, Constant},
        {"silent", no_argument, nullptr, Silent},
        {"unplug-after", required_argument, nullptr, UnplugAfter},
        {"garbage", no_argument, nullptr, Garbage},
        {"flood", no_argument, nullptr, Flood},
        {"pace", no_argument, nullptr, Pace},
        {"answer-delay-ms", required_argument, nullptr, AnswerDelay},
        {"adapter-latency-ms", required_argument, nullptr, AdapterLatency},
        {"late-once", no_argument, nullptr, LateOnce},
        {"late-position", required_argument, nullptr, LatePosition},
        {"late-by-ms", required_argument, nullptr, LateBy},
        {"late-too", required_argument, nullptr, LateToo},
        {"echo", no_argument, nullptr, Echo},
        {"answer-twice", no_argument, nullptr, AnswerTwice},
        {"lose-sample", required_argument, nullptr, LoseSample},
        {"late-crop-burst-ms", required_argument, nullptr, LateCropBurst},
        {"replay", required_argument, nullptr, Replay},
        {"from", required_argument, nullptr, From},
        {"to", required_argument, nullptr, To},
        {"speed", required_argument, nullptr, Speed},
        {"loop", no_argument, nullptr, Loop},
        {"exit-at-end", no_argument, nullptr, ExitAtEnd},
        {"check", no_argument, nullptr, Check},
        {nullptr, 0, nullptr, 0},
    };
    // Returns the empty result itself, so a case can store its reason and leave the function in
    // one statement.
    auto bad = [&](const std::string &why) -> std::optional<Options> {
        *error = why;
        return std::nullopt;
    };

    Options options;
    // Both flags record that an option was given, not that it changed anything: --answer-delay-ms
    // 0 equals the default but still cannot go with --replay. A new option must set the flag of
    // its group, or the checks after the loop will not see it.
    bool ownDevice = false; // an option of the device's own rules, which a replay does not take
    bool replayOnly = false;
    opterr = 0; // the reasons are ours, in one line, before the usage
    optind = 0; // from the start, also when called more than once
    for (;;) {
        // The leading colon in ":h" makes a missing value come back as ':' instead of '?', so the
        // two can be told apart below.
        const int seen = getopt_long(argc, argv, ":h", longOptions, nullptr);
        if (seen == -1)
            break;
        // optarg is null for an option without a value, and a std::string must not be built from
        // null.
        const std::string value = optarg ? optarg : "";
        const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        switch (seen) {
        // Parsing goes on after --help and --version, so a bad option elsewhere on the line still
        // gives an error instead of Options.
        case 'h': options.help = true; break;
        case Version: options.version = true; break;
        case Loop: options.loop = replayOnly = true; break;
        case ExitAtEnd: options.exitAtEnd = replayOnly = true; break;
        case Check: options.check = replayOnly = true; break;
        // An empty text in options.replay means that no replay was asked for, which the closing
        // checks rely on, so an empty value cannot be accepted.
        case Replay:
            if (value.empty())
                return bad("--replay needs a line log, a record file or a record's folder");
            options.replay = value;
            break;
        case From:
        case To:
            if (value.empty())
                return bad(given + " needs a time: the log's seconds or a clock time");
            (seen == From ? options.from : options.to) = value;
            replayOnly = true;
            break;
        case Speed: {
            replayOnly = true;
            if (value == "max") {
                // 0 cannot clash with a number the user typed, as those start at 0.01.
                options.speed = 0;
                break;
            }
            char *end = nullptr;
            const double speed = std::strtod(value.c_str(), &end);
            // *end shows whether text is left over, as in "2x". The range test is written as a
            // negation so that "nan", for which every comparison is false, is refused too.
            if (value.empty() || *end != '\0' || !(speed >= 0.01 && speed <= 1000))
                return bad("--speed needs a number from 0.01 to 1000, or max");
            options.speed = speed;
            break;
        }
        case Silent: options.silent = true; ownDevice = true; break;
        case Garbage: options.garbage = true; ownDevice = true; break;
        case Flood: options.flood = true; ownDevice = true; break;
        // A replay answers at the log's own pace (scaled by --speed), never at the line's.
        case Pace: options.pace = true; ownDevice = true; break;
        case LateOnce: options.lateOnce = true; ownDevice = true; break;
        case Echo: options.echo = true; ownDevice = true; break;
        case AnswerTwice: options.answerTwice = true; ownDevice = true; break;
        case LateToo: {
            const std::size_t comma = value.find(',');
            const auto position = number(value.substr(0, comma), 0, 22);
            // Without a comma, comma + 1 would wrap round to 0 and "12" would be read as both
            // position and delay, hence the explicit empty result. "12,550" gives position 12 and
            // 550 ms; "12,550,3" fails because the second part still holds a comma.
            const auto ms = comma == std::string::npos ? std::nullopt : number(value.substr(comma + 1), 0, 60000);
            if (!position || !ms)
                return bad("--late-too needs a start sample position 0 to 22 and a number of ms 0 to 60000, "
                           "e.g. 12,550");
            options.lateToo = std::make_pair(static_cast<int>(*position), static_cast<unsigned>(*ms));
            ownDevice = true;
            break;
        }
        // Sets neither flag: a link goes with the device's own rules and with a replay alike.
        case Link:
            if (value.empty())
                return bad("--link needs a path");
            options.link = value;
            break;
        case Values: {
            const auto list = byteList(value);
            if (!list)
                return bad("--values needs a list of numbers 0 to 255, e.g. 250,252,254");
            options.values = *list;
            ownDevice = true;
            break;
        }
        case Constant: {
            const auto n = number(value, 0, 255);
            if (!n)
                return bad("--constant needs a number 0 to 255");
            options.constant = static_cast<uint8_t>(*n);
            ownDevice = true;
            break;
        }
        case UnplugAfter: {
            // The lower limit is 1 because 0 in Options stands for never.
            const auto n = number(value, 1, 100000000);
            if (!n)
                return bad("--unplug-after needs a number of bytes, at least 1");
            options.unplugAfter = *n;
            ownDevice = true;
            break;
        }
        case AnswerDelay: {
            const auto n = number(value, 0, 60000);
            if (!n)
                return bad("--answer-delay-ms needs a number 0 to 60000");
            options.answerDelayMs = static_cast<unsigned>(*n);
            ownDevice = true;
            break;
        }
        case AdapterLatency: {
            // What such an adapter's driver lets the timer be set to.
            const auto n = number(value, 1, 255);
            if (!n)
                return bad("--adapter-latency-ms needs a number of ms 1 to 255");
            options.adapterLatencyMs = static_cast<unsigned>(*n);
            ownDevice = true;
            break;
        }
        case LatePosition:
        case LoseSample: {
            const auto n = number(value, 0, 22);
            if (!n)
                return bad(given.substr(0, given.find('=')) + " needs a start sample position 0 to 22");
            // Setting latePosition does not make a sample late by itself; lateOnce stays as it
            // was. loseSample is an optional because 0 is a real position and cannot stand for
            // "none".
            if (seen == LatePosition)
                options.latePosition = static_cast<int>(*n);
            else
                options.loseSample = static_cast<int>(*n);
            ownDevice = true;
            break;
        }
        case LateBy:
        case LateCropBurst: {
            const auto n = number(value, 0, 60000);
            if (!n)
                return bad(given.substr(0, given.find('=')) + " needs a number 0 to 60000");
            // lateByMs has a default to replace, while lateCropBurstMs is empty until given, so a
            // delay of 0 differs from no option.
            if (seen == LateBy)
                options.lateByMs = static_cast<unsigned>(*n);
            else
                options.lateCropBurstMs = static_cast<unsigned>(*n);
            ownDevice = true;
            break;
        }
        // A value can only be missing when the option is the last word, so given holds the
        // option's own name here.
        case ':':
            return bad(given + " needs a value");
        default: // '?': unknown, or a value given to a switch that takes none
            // optopt is 0 after an unknown long option, but holds the table's value when a known
            // switch was given one: --echo=1 ends here as "--echo takes no value". An unknown
            // short option sets optopt too, so the test for a leading "--" sends it on to the next
            // line.
            if (optopt != 0 && given.rfind("--", 0) == 0)
                return bad(given.substr(0, given.find('=')) + " takes no value");
            return bad("unknown option " + given);
        }
    }
    // Words that are no options are left from optind on, and none are accepted.
    if (optind < argc)
        return bad(std::string("unexpected argument ") + argv[optind]);
    // constant is tested for being present, not for its value, so --constant 0 counts. An accepted
    // --values is never empty, so a non-empty list means it was given.
    if (options.constant && !options.values.empty())
        return bad("--values and --constant exclude each other");
    if (!options.replay.empty() && ownDevice)
        return bad("--replay plays the recorded device at the log's pace: it takes no sample, fault or pacing options");
    if (options.replay.empty() && replayOnly)
        return bad("--from, --to, --speed, --loop, --exit-at-end and --check go with --replay");
    return options;
}

// Only builds the text; printing is up to the caller. The ranges and defaults in it are typed out
// by hand, so a limit changed in parseCommandLine or a default changed in Options must be changed
// here as well.
std::string usage(const std::string &program)
{
    return "Usage: " + program + " [options]\n"
           "Plays the seeding machine's measuring device on a pseudo-terminal. Prints the\n"
           "terminal's path, then runs until interrupted (SIGINT, SIGTERM). SIGHUP pulls the\n"
           "plug and plugs the device in again on a new terminal, behind the same --link;\n"
           "SIGUSR1 answers one sample of the next Start cycle late, once (as --late-once).\n"
           "\n"
           "  --link PATH            keep a symbolic link PATH to the terminal (removed on exit),\n"
           "                         e.g. for ELEXS_COM4=PATH velorin\n"
           "  --values A,B,C         send these sample values (0..255) in turn\n"
           "  --constant N           send N (0..255) as every sample\n"
           "                         (default: a waveform between 245 and 255)\n"
           "  --silent               receive and record, never answer\n"
           "  --unplug-after N       pull the plug after N bytes received; it is not plugged in\n"
           "                         again by itself: SIGHUP does that (and counts N anew)\n"
           "  --garbage              add random bytes after each answer\n"
           "  --flood                also send a few hundred random bytes now and then\n"
           "  --pace                 hold the line to its real pace both ways (38400 baud,\n"
           "                         11 bits a byte): what comes is answered once it is whole\n"
           "  --answer-delay-ms N    answer each command N ms after it came\n"
           "  --adapter-latency-ms N play an FTDI-style USB adapter whose latency timer is N ms\n"
           "                         (1..255): what the device sends reaches the program at the\n"
           "                         timer's ticks, or at once when 62 bytes are waiting\n"
           "  --late-once            answer one sample of the first Start cycle late, once\n"
           "                         (sample 5, 250 ms late, unless told otherwise below); the\n"
           "                         samples asked for meanwhile queue up behind it\n"
           "  --late-position P      the sample that --late-once and SIGUSR1 make late (0..22)\n"
           "  --late-by-ms N         how late it is, in ms (default 250)\n"
           "  --late-too P,N         in the same cycle, start sample P is late too: it leaves\n"
           "                         N ms after its own command, a device held up again while it\n"
           "                         catches up (e.g. --late-once --late-by-ms 200 --late-too\n"
           "                         12,550)\n"
           "  --lose-sample P        lose start sample P (0..22) of the first Start cycle on the\n"
           "                         line, once: the device sends it, the program never gets it\n"
           "  --late-crop-burst-ms N answer the burst of the first crop command N ms late, once\n"
           "  --echo                 play an adapter that echoes every byte the program sends\n"
           "                         (half-duplex RS-485), ahead of the device's answer\n"
           "  --answer-twice         send every answer twice\n"
           "  --help                 show this text\n"
           "  --version              show the version\n"
           "\n"
           "Replaying a recorded device (velorin-devsim(1) says how it plays each fault):\n"
           "  --replay LOG           answer as the device of LOG did: a line log, a record file\n"
           "                         or a record's folder (its files oldest first)\n"
           "  --from TIME, --to TIME only the exchanges from, to TIME: the log's seconds\n"
           "                         (754.2) or a clock time (2026-12-19T10:32)\n"
           "  --speed N|max          answer N times the log's pace, or at once (default 1);\n"
           "                         read waits and lost or stuck spells keep their length\n"
           "  --loop                 at the end of the log play it again (default: fall silent)\n"
           "  --exit-at-end          end with status 0 once the last exchange is answered\n"
           "  --check                read LOG and say what can be replayed; serve nothing\n"
           "A command that is not the one the log has next is told once on standard error with\n"
           "the line it expected; the replay goes on from the nearest exchange of the log that\n"
           "begins with that command (forward on a tie), or answers nothing until one comes.\n";
}

} // namespace devsim
