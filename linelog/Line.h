#pragma once

// One line of the line log, parsed. The format is the serial-link library's (elexs.h, THE LINE
// LOG):
//   <seconds> <WORD>[ <argument>][ -> <result>]
// with seconds on the writing machine's monotonic clock, six decimals. Calls: OPENCOM mode -> r,
// CLOSECOM, SENDBYTE n, READBYTE -> r, DELAY ms, TIMEINIT. Events of the line, each written
// right after the line of the call during which it happened: STALE n, LOST COMn, BACK COMn,
// STUCK COMn, UNSTUCK COMn, READWAIT ms (after an OPENCOM that opened a port), CLOCK <local ISO
// 8601 time with milliseconds and UTC offset> (first line of a file, then at least once a
// minute and at once when the offset changes or the wall clock jumps) and LOSTLINES n (n lines
// that could not be written went before it).

#include "line_log_words.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace linelog {

// The words of the table the library writes with, numbered as there: the calls first, then the
// events of the line.
enum class Word : std::uint8_t {
    OpenCom = ELEXS_LOG_OPENCOM,
    CloseCom = ELEXS_LOG_CLOSECOM,
    SendByte = ELEXS_LOG_SENDBYTE,
    ReadByte = ELEXS_LOG_READBYTE,
    Delay = ELEXS_LOG_DELAY,
    TimeInit = ELEXS_LOG_TIMEINIT,
    Stale = ELEXS_LOG_STALE,
    Lost = ELEXS_LOG_LOST,
    Back = ELEXS_LOG_BACK,
    Stuck = ELEXS_LOG_STUCK,
    Unstuck = ELEXS_LOG_UNSTUCK,
    Clock = ELEXS_LOG_CLOCK,
    ReadWait = ELEXS_LOG_READWAIT,
    LostLines = ELEXS_LOG_LOSTLINES,
};

// The word as the log spells it ("OPENCOM", "READWAIT", ...).
const char *wordName(Word word);
// The six routines a program calls; the others are events of the line.
inline bool isCall(Word word)
{
    return static_cast<int>(word) < ELEXS_LOG_CALL_COUNT;
}

// A moment on the wall clock as the recording machine told it: milliseconds since 1970-01-01
// UTC and the machine's UTC offset then, in minutes.
struct WallClock {
    std::int64_t utcMillis = 0;
    int offsetMinutes = 0;

    friend bool operator==(const WallClock &a, const WallClock &b)
    {
        return a.utcMillis == b.utcMillis && a.offsetMinutes == b.offsetMinutes;
    }
};

// "2026-12-19T10:32:00.123+01:00" (local time, milliseconds, offset; "Z" for an offset of 0 is
// taken too). False, and *out untouched, for anything else, including impossible dates.
bool parseWallClock(std::string_view text, WallClock *out);
// The same form back: local time of the offset, milliseconds, "+01:00" ("+00:00" for UTC).
std::string formatWallClock(const WallClock &clock);

struct Line {
    // The line's seconds, exactly as written, in microseconds (12.000103 -> 12000103).
    std::int64_t micros = 0;
    Word word = Word::TimeInit;
    // The argument as written, still escaped (\xNN, \\); empty when the word takes none. For
    // OPENCOM the mode, for LOST..UNSTUCK the port ("COM4"), for DELAY the pause as the library
    // printed it ("200", "0.5", "nan"), for CLOCK the time.
    std::string argument;
    // The line's number: SENDBYTE's value, READBYTE's result (-1..255), OPENCOM's result,
    // STALE's count, READWAIT's milliseconds, the port number of LOST..UNSTUCK, LOSTLINES's
    // count. 0 otherwise.
    std::int64_t value = 0;
    // CLOCK's time; zero otherwise.
    WallClock clock;
};

// A Line whose argument still points into the text it was parsed from: what a reader that
// keeps no line takes, with no copy of the argument. Valid while that text is.
struct LineView {
    std::int64_t micros = 0;
    Word word = Word::TimeInit;
    std::string_view argument;
    std::int64_t value = 0;
    WallClock clock;
};

// Parses one line, without its line end. True and *out filled when the line is well formed;
// otherwise false and *reason says what is wrong in a few words ("unknown word \"FOO\"",
// "READBYTE without a result", ...), *out then unspecified.
bool parseLine(std::string_view text, Line *out, std::string *reason);
// The same parse, the argument left in text.
bool parseLine(std::string_view text, LineView *out, std::string *reason);
// The whole number written with exactly count decimal digits at text[at...]; -1 when the text
// is shorter or holds anything else there.
int digitsAt(std::string_view text, std::size_t at, std::size_t count);
// The view's line with its own copy of the argument (out's storage reused).
void copyLine(const LineView &view, Line *out);

// The port name of an OPENCOM's mode, the text before its ':' ("COM4" of
// "COM4:38400,N,8,2"); the whole argument when it has no ':'.
std::string portOfMode(std::string_view mode);

} // namespace linelog
