#include "CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace devsim {

namespace {

// A whole decimal number within [low, high], nothing else.
std::optional<unsigned long> number(const std::string &text, unsigned long low, unsigned long high)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9)
        return std::nullopt;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<std::vector<uint8_t>> byteList(const std::string &text)
{
    std::vector<uint8_t> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const auto value = number(text.substr(start, comma - start), 0, 255);
        if (!value)
            return std::nullopt;
        values.push_back(static_cast<uint8_t>(*value));
        if (comma == std::string::npos)
            return values;
        start = comma + 1;
    }
}

// The options that take no value, each switching one thing on.
bool Options::*switchNamed(const std::string &name)
{
    static const std::pair<const char *, bool Options::*> switches[] = {
        {"--help", &Options::help},       {"-h", &Options::help},
        {"--silent", &Options::silent},   {"--garbage", &Options::garbage},
        {"--flood", &Options::flood},     {"--pace", &Options::pace},
        {"--late-once", &Options::lateOnce},
    };
    for (const auto &[switchName, member] : switches) {
        if (name == switchName)
            return member;
    }
    return nullptr;
}

} // namespace

std::optional<Options> parseCommandLine(const std::vector<std::string> &arguments,
                                        std::string *error)
{
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 &&
                                                       equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.erase(equals);
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        auto bad = [&](const std::string &why) -> std::optional<Options> {
            *error = why;
            return std::nullopt;
        };
        if (bool Options::*const flag = switchNamed(name)) {
            if (inlineValue)
                return bad(name + " takes no value");
            options.*flag = true;
        } else if (name == "--link") {
            const auto path = value();
            if (!path || path->empty())
                return bad("--link needs a path");
            options.link = *path;
        } else if (name == "--values") {
            const auto text = value();
            const auto list = text ? byteList(*text) : std::nullopt;
            if (!list)
                return bad("--values needs a list of numbers 0 to 255, e.g. 250,252,254");
            options.values = *list;
        } else if (name == "--constant") {
            const auto text = value();
            const auto n = text ? number(*text, 0, 255) : std::nullopt;
            if (!n)
                return bad("--constant needs a number 0 to 255");
            options.constant = static_cast<uint8_t>(*n);
        } else if (name == "--unplug-after") {
            const auto text = value();
            const auto n = text ? number(*text, 1, 100000000) : std::nullopt;
            if (!n)
                return bad("--unplug-after needs a number of bytes, at least 1");
            options.unplugAfter = *n;
        } else if (name == "--answer-delay-ms") {
            const auto text = value();
            const auto n = text ? number(*text, 0, 60000) : std::nullopt;
            if (!n)
                return bad("--answer-delay-ms needs a number 0 to 60000");
            options.answerDelayMs = static_cast<unsigned>(*n);
        } else {
            return bad("unknown option " + arguments[i]);
        }
    }
    if (options.constant && !options.values.empty()) {
        *error = "--values and --constant exclude each other";
        return std::nullopt;
    }
    return options;
}

std::string usage(const std::string &program)
{
    return "Usage: " + program + " [options]\n"
           "Plays the seeding machine's measuring device on a pseudo-terminal. Prints the\n"
           "terminal's path, then runs until interrupted (SIGINT, SIGTERM). SIGHUP pulls the\n"
           "plug and plugs the device in again on a new terminal, behind the same --link;\n"
           "SIGUSR1 answers one sample of the next Start cycle late, once.\n"
           "\n"
           "  --link PATH            keep a symbolic link PATH to the terminal (removed on exit),\n"
           "                         e.g. for ELEXS_COM4=PATH velorin\n"
           "  --values A,B,C         send these sample values (0..255) in turn\n"
           "  --constant N           send N (0..255) as every sample\n"
           "                         (default: a waveform between 245 and 255)\n"
           "  --silent               receive and record, never answer\n"
           "  --unplug-after N       pull the plug after N bytes received\n"
           "  --garbage              add random bytes after each answer\n"
           "  --flood                also send a few hundred random bytes now and then\n"
           "  --pace                 send at the line's real pace (38400 baud, 11 bits a byte)\n"
           "  --answer-delay-ms N    answer each command N ms after it came\n"
           "  --late-once            answer one sample of the first Start cycle 250 ms late\n"
           "  --help                 show this text\n";
}

} // namespace devsim
