#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devsim {

// What velorin-devsim was asked to play.
struct Options {
    std::string link;
    std::vector<uint8_t> values;     // empty: the default waveform
    std::optional<uint8_t> constant;
    bool silent = false;
    std::size_t unplugAfter = 0;     // 0: never
    bool garbage = false;
    bool flood = false;
    bool pace = false;
    unsigned answerDelayMs = 0;
    unsigned adapterLatencyMs = 0;   // an FTDI-style adapter's latency timer; 0: no adapter
    bool lateOnce = false;
    int latePosition = 5;       // what --late-once and SIGUSR1 make late
    unsigned lateByMs = 250;
    std::optional<std::pair<int, unsigned>> lateToo; // position, ms: held up again, same cycle
    bool echo = false;
    bool answerTwice = false;
    std::optional<int> loseSample;          // position lost in the first Start cycle
    std::optional<unsigned> lateCropBurstMs; // the first crop command's burst this late
    bool help = false;
    bool version = false;
    // --replay: the recorded device of a line log instead of the rules above.
    std::string replay;
    std::string from, to;   // as the line log's readers take them; checked by the replay
    double speed = 1.0;     // 0: max
    bool loop = false;
    bool exitAtEnd = false;
    bool check = false;
};

// Parses the command line (getopt_long); on a bad option gives nothing and puts the reason in
// *error.
std::optional<Options> parseCommandLine(int argc, char **argv, std::string *error);

std::string usage(const std::string &program);

// What --late-once and SIGUSR1 do unless told otherwise: one start sample, this far into the
// exchange, answered this much later than the serial-link library's default wait for a byte
// (100 ms).
constexpr int kLateSamplePosition = 5;
constexpr unsigned kLateByMs = 250;

} // namespace devsim
