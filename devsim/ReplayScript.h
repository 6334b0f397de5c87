#pragma once

// A line log made ready for the replay: its lines in order, each with what the replaying device
// needs to know about it (whether a command reached the device, which port it ran on), and the
// exchanges they belong to. Read with the shared line-log reader (linelog), never parsed here.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace linelog {
struct TimeRange;
}

namespace devsim {

struct ReplayStep {
    enum class Kind : uint8_t { Send, Read, Stale, Lost, Back, Stuck, Unstuck, Open, Close, ReadWait, Other };
    Kind kind = Kind::Other;
    // Whether the line is a call of the program (the others are events of the call before).
    bool call = false;
    // On the port the replay plays.
    bool served = false;
    // A Send whose byte reached the device: the port was open, and the line neither lost nor
    // stuck at the time.
    bool reachedDevice = false;
    int64_t micros = 0; // the log's seconds, in microseconds
    // Send: the byte; Read: the result (-1 no byte); Stale: the count; Open: the result;
    // ReadWait: milliseconds.
    int64_t value = 0;
    int exchange = -1; // index into ReplayScript::exchanges; -1 outside every exchange
    uint32_t file = 0;
    uint64_t lineNumber = 0;
};

struct ReplayExchange {
    std::string kind; // "start", "barley", ...; empty when the log does not tell
    std::string port;
    bool cut = false;
    std::size_t firstStep = 0;
    int firstCommand = -1; // index into ReplayScript::commands; -1: none reached the device
    int64_t micros = 0;
    uint32_t file = 0;
    uint64_t lineNumber = 0;
};

struct ReplayScript {
    std::vector<std::string> files;
    std::vector<ReplayStep> steps;
    std::vector<ReplayExchange> exchanges;
    // The steps of the commands that reached the device on the played port, in order: what the
    // replaying device expects to receive.
    std::vector<std::size_t> commands;
    // The OPENCOM modes of Open steps, by step index (sparse: the others are empty).
    std::vector<std::string> modes;
    // The port played: that of the first exchange with a port.
    std::string port;
    // What the reading found.
    uint64_t goodLines = 0;
    uint64_t badLines = 0;
    // Not a line came, and a file could not be read (told as it failed).
    bool onlyUnreadableFiles = false;
    // The lines kept stop at kMostSteps: a replay is of a session, not of a season's record.
    static constexpr std::size_t kMostSteps = std::size_t{4} << 20;
    bool stepsLeftOut = false;
    std::size_t otherPortExchanges = 0;
    std::size_t firstOtherPortExchange = 0; // valid when otherPortExchanges > 0

    // "file:line" of a step or an exchange.
    std::string where(const ReplayStep &step) const;
    std::string where(const ReplayExchange &exchange) const;
    // The step as the log writes it, without its time: "SENDBYTE 10", "READBYTE -> -1".
    std::string text(std::size_t step) const;
    std::size_t playableExchanges() const;
};

// Told for each bad line or unreadable file: "file:line: reason" (or "file: reason").
using ReplayProblem = std::function<void(const std::string &message)>;

// The files of what was named: a line log or record file as it is, a record's folder as its
// record files oldest first. Empty, and *error said, when a folder holds none.
std::vector<std::string> replayFiles(const std::string &named, std::string *error);

// Reads the files as linelog's readExchanges does: each run of the program's parts as one
// sequence, the steps of two runs that overlap in the order of their clock times, no exchange
// joined across two runs. Only the lines within range are kept (the ports' state is followed
// through all of them, each run's on its own).
ReplayScript loadReplayScript(const std::vector<std::string> &files, const linelog::TimeRange &range,
                              const ReplayProblem &onProblem);

} // namespace devsim
