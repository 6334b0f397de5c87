/*
 * Turns the text of one log line into a typed record, or into a reason why it is refused, and
 * converts wall-clock times to and from text. The LineView form of parseLine does the work: it
 * tries a shortcut parser first, then splits off seconds, word, argument and result as the word's
 * row in kShapes asks, and finally checks the number or name that word carries. The Line form runs
 * the same parse and copies the outcome into storage of its own. A LineView's argument points into
 * the caller's text, so that text has to outlive the view.
 */
#include "Line.h"

#include "CommonLine.h"
#include "UtcCalendar.h"
#include "port_name.h"
#include "wall_clock.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

namespace linelog {

namespace {

// A word's enum value is also its row in kShapes, so the enum and the table must keep the same
// order; the static_assert below stops the build when they part.
constexpr std::size_t indexOf(Word word)
{
    return static_cast<std::size_t>(word);
}

// Looked up by the word's first letter (and length), then compared once: the lookup is on every
// line of a log of millions.
constexpr std::size_t candidateIndex(std::string_view name)
{
    // The name must not be empty, which shapeOf checks first. The answer is only a candidate:
    // "CAT" yields CLOCK here and is turned down by the comparison in shapeOf.
    switch (name[0]) {
    case 'O':
        return indexOf(Word::OpenCom);
    case 'C':
        return name.size() == 8 ? indexOf(Word::CloseCom) : indexOf(Word::Clock);
    case 'S':
        if (name.size() == 8)
            return indexOf(Word::SendByte);
        // STALE and STUCK have the same length, so the third letter decides.
        return name.size() > 2 && name[2] == 'A' ? indexOf(Word::Stale) : indexOf(Word::Stuck);
    case 'R':
        // READWAIT and READBYTE agree in length and in their first four letters; the fifth is the
        // first that differs.
        return name.size() > 4 && name[4] == 'W' ? indexOf(Word::ReadWait) : indexOf(Word::ReadByte);
    case 'D':
        return indexOf(Word::Delay);
    case 'T':
        return indexOf(Word::TimeInit);
    case 'L':
        return name.size() == 4 ? indexOf(Word::Lost) : indexOf(Word::LostLines);
    case 'B':
        return indexOf(Word::Back);
    case 'U':
        return indexOf(Word::Unstuck);
    default:
        // One past the last row, which shapeOf takes as no such word.
        return kWordCount;
    }
}

// The letters and lengths above tell every word of the table from the others: a word added to
// it, or spelled anew, that they would take for another stops the build here.
constexpr bool everyWordIsItsOwnCandidate()
{
    for (std::size_t i = 0; i < kWordCount; ++i) {
        if (candidateIndex(kShapes[i].name) != i)
            return false;
    }
    return true;
}
static_assert(everyWordIsItsOwnCandidate(), "candidateIndex picks another word than the table's for one of its words");

const WordShape *shapeOf(std::string_view name)
{
    if (name.empty())
        return nullptr;
    const std::size_t index = candidateIndex(name);
    if (index >= kWordCount)
        return nullptr;
    // Compared byte by byte: a library call per line costs more than these few letters.
    const char *expected = kShapes[index].name;
    for (char c : name) {
        // A word longer than the candidate ends at the candidate's end, never reads past it.
        if (*expected == '\0' || *expected != c)
            return nullptr;
        ++expected;
    }
    // A name that is only the beginning of a word is refused here: "LOS" picks LOSTLINES and
    // matches three letters, but the candidate has not ended.
    return *expected == '\0' ? &kShapes[index] : nullptr;
}

// Returns false so that a caller can refuse a line in one statement. The text is built before the
// call even when reason is null, so each refused line pays for its message.
bool fail(std::string *reason, std::string text)
{
    if (reason)
        *reason = std::move(text);
    return false;
}

// A decimal integer, optional leading '-', at most 18 digits: no overflow, nothing else taken.
bool parseInteger(std::string_view text, std::int64_t *out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Empty text and a lone "-" end here too. Leading zeros count towards the 18 digits, and out
    // is left alone on every refusal.
    if (i == text.size() || text.size() - i > 18)
        return false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    *out = negative ? -value : value;
    return true;
}

std::string quoted(std::string_view text)
{
    // Shown in a message: kept short, and the log's own escaping keeps it printable, except in a
    // line that was never written by the library, whose odd bytes are shown as '?'.
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    if (text.size() > 40)
        out += "...";
    out += '"';
    return out;
}


// C++ division rounds towards zero; one is taken off when there is a remainder and the signs
// differ. So -1 by 1000 gives -1, not 0. b must not be zero.
std::int64_t floorDivide(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// string_view::find for the few bytes of a field, without a library call per field.
std::size_t spaceIn(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == ' ')
            return i;
    }
    return std::string_view::npos;
}

} // namespace

// Gives -1 when the field runs past the end or holds anything but digits, so a sign is refused as
// well. The value is built in an int, which holds up to nine digits whatever they are.
int digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

const char *wordName(Word word)
{
    return indexOf(word) < kWordCount ? kShapes[indexOf(word)].name : "?";
}

// Writes out only after the last check has passed, so a refused text leaves the caller's value as
// it was.
bool parseWallClock(std::string_view text, WallClock *out)
{
    // yyyy-mm-ddThh:mm:ss.mmm then Z or +hh:mm / -hh:mm
    if (text.size() != 24 && text.size() != 29)
        return false;
    // The length check above keeps all these fixed places within the text. A field that is not
    // digits comes back as -1 and is caught by the range checks below.
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    const int millis = digitsAt(text, 20, 3);
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':'
        || text[19] != '.')
        return false;
    // Second 60 is let through for a leap second and runs over into the next minute: 23:59:60
    // gives the same utcMillis as 00:00:00 of the following day. The day's upper limit is left to
    // the calendar check.
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0
        || minute > 59 || second < 0 || second > 60 || millis < 0)
        return false;
    // The date's day in UTC, by the C library's calendar; a date it moves (the 31st of a month
    // of 30 days) is no date.
    struct tm date {};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    const time_t midnight = utcTimeOf(&date);
    // Has to come after utcTimeOf, which writes the date back: 31 April becomes 1 May, so tm_mon
    // is 4 where 3 was put in.
    if (date.tm_mon != month - 1 || date.tm_mday != day)
        return false;
    int offset = 0;
    if (text.size() == 24) {
        if (text[23] != 'Z')
            return false;
    } else {
        const char sign = text[23];
        const int offsetHours = digitsAt(text, 24, 2);
        const int offsetMinutes = digitsAt(text, 27, 2);
        if ((sign != '+' && sign != '-') || text[26] != ':' || offsetHours < 0 || offsetHours > 18
            || offsetMinutes < 0 || offsetMinutes > 59)
            return false;
        // The sign covers hours and minutes together: -03:30 is -210, not -150.
        offset = (offsetHours * 60 + offsetMinutes) * (sign == '-' ? -1 : 1);
    }
    const std::int64_t localMillis = static_cast<std::int64_t>(midnight) * 1000
        + ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} + millis;
    // Local time is UTC plus the offset, so the offset is taken off: 1970-01-01T01:00:00.000+01:00
    // is 3600000 local milliseconds less 60 x 60000, which is 0.
    out->utcMillis = localMillis - static_cast<std::int64_t>(offset) * 60000;
    out->offsetMinutes = offset;
    return true;
}

// The offset is added first and the sum split by the UTC calendar, so the fields show the clock's
// own local time and the machine's time zone plays no part.
std::string formatWallClock(const WallClock &clock)
{
    const std::int64_t local = clock.utcMillis + static_cast<std::int64_t>(clock.offsetMinutes) * 60000;
    // Rounding down keeps the milliseconds passed below within 0 to 999 before 1970 too: -1
    // becomes second -1 and 999 ms.
    const time_t seconds = static_cast<time_t>(floorDivide(local, 1000));
    struct tm fields {};
    if (!utcFieldsOf(seconds, &fields))
        return "(beyond the calendar)";
    char text[64];
    if (elexs_format_wall_clock(text, sizeof text, &fields, static_cast<int>(local - std::int64_t{seconds} * 1000),
                                static_cast<long>(clock.offsetMinutes) * 60)
        < 0)
        return "(beyond the calendar)";
    return text;
}

// Keeps what stands before the first colon, "COM4" of "COM4:9600"; a mode without a colon is
// returned whole, since substr takes npos as the rest of the text.
std::string portOfMode(std::string_view mode)
{
    return std::string(mode.substr(0, mode.find(':')));
}

void copyLine(const LineView &view, Line *out)
{
    out->micros = view.micros;
    out->word = view.word;
    out->value = view.value;
    out->clock = view.clock;
    // Most lines repeat the argument of the line before ("0", "COM4"): kept when it is the same.
    if (std::string_view(out->argument) != view.argument)
        out->argument.assign(view.argument.data(), view.argument.size());
}

// Parses into a local view first, so out is unchanged when the line is refused.
bool parseLine(std::string_view text, Line *out, std::string *reason)
{
    LineView view;
    if (!parseLine(text, &view, reason))
        return false;
    copyLine(view, out);
    return true;
}

// On a refusal out may already hold the seconds and the word, so its fields count only after true.
bool parseLine(std::string_view text, LineView *out, std::string *reason)
{
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    if (text.empty())
        return fail(reason, "empty line");
    // A line taken here skips every check below, so a change to the rules of a word has to hold in
    // both places. The reasons for a refusal come from the longer path alone.
    if (common::parseCommonLine(text, out))
        return true;

    const std::size_t afterSeconds = spaceIn(text, 0);
    if (afterSeconds == std::string_view::npos)
        return fail(reason, "no routine or event after the seconds");
    if (!common::parseSeconds(text.substr(0, afterSeconds), &out->micros))
        return fail(reason, "seconds " + quoted(text.substr(0, afterSeconds)) + " are not a number with at most six decimals");

    std::string_view rest = text.substr(afterSeconds + 1);
    const std::size_t afterWord = spaceIn(rest, 0);
    const std::string_view name = rest.substr(0, afterWord);
    const WordShape *shape = shapeOf(name);
    if (shape == nullptr)
        return fail(reason, "unknown routine or event " + quoted(name));
    out->word = shape->word;
    // Cleared because out may be reused from line to line, and not every word sets these two.
    out->value = 0;
    out->clock = WallClock{};
    // The space before the rest is kept, because the argument step and the arrow both look for it.
    // "OPENCOM COM4:9600 -> 1" leaves " COM4:9600 -> 1", then the argument "COM4:9600" and " ->
    // 1".
    rest = afterWord == std::string_view::npos ? std::string_view() : rest.substr(afterWord);

    std::string_view argument;
    if (shape->argument) {
        if (rest.empty() || rest[0] != ' ')
            return fail(reason, std::string(shape->name) + " without its argument");
        rest.remove_prefix(1);
        const std::size_t end = spaceIn(rest, 0);
        argument = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    std::int64_t result = 0;
    if (shape->result) {
        constexpr std::string_view arrow = " -> ";
        // The <= asks for at least one character after the arrow.
        if (rest.size() <= arrow.size() || rest.substr(0, arrow.size()) != arrow)
            return fail(reason, std::string(shape->name) + " without a result");
        const std::string_view resultText = rest.substr(arrow.size());
        if (!parseInteger(resultText, &result))
            return fail(reason, std::string(shape->name) + " result " + quoted(resultText) + " is not a number");
        // parseInteger has judged everything after the arrow, so trailing text was already refused
        // as part of the number.
        rest = std::string_view();
    }
    if (!rest.empty())
        return fail(reason, "unexpected " + quoted(rest.substr(rest[0] == ' ' ? 1 : 0)) + " after " + shape->name);

    switch (shape->word) {
    case Word::OpenCom:
        // Two spaces after the word give an empty argument that the split above accepts: "OPENCOM
        // -> 1" reaches this point with a result but no mode.
        if (argument.empty())
            return fail(reason, "OPENCOM without a mode");
        if (!numberFits(*shape, result))
            return fail(reason, "OPENCOM result out of range");
        out->value = result;
        break;
    case Word::ReadByte:
        if (!numberFits(*shape, result))
            return fail(reason, "READBYTE result " + std::to_string(result) + " is not -1 or a byte");
        out->value = result;
        break;
    case Word::SendByte:
        // The order matters: numberFits looks at the value only once parseInteger has written it.
        if (!parseInteger(argument, &out->value) || !numberFits(*shape, out->value))
            return fail(reason, "SENDBYTE value " + quoted(argument) + " is not a 16-bit number");
        break;
    case Word::Stale:
        if (!parseInteger(argument, &out->value) || !numberFits(*shape, out->value))
            return fail(reason, "STALE count " + quoted(argument) + " is not a positive number");
        break;
    case Word::ReadWait:
        if (!parseInteger(argument, &out->value) || !numberFits(*shape, out->value))
            return fail(reason, "READWAIT " + quoted(argument) + " is not a number of milliseconds");
        break;
    case Word::LostLines:
        if (!parseInteger(argument, &out->value) || !numberFits(*shape, out->value))
            return fail(reason, "LOSTLINES count " + quoted(argument) + " is not a positive number");
        break;
    case Word::Lost:
    case Word::Back:
    case Word::Stuck:
    case Word::Unstuck:
        // The port's number becomes the value, 4 for "COM4"; 0 stands for a name that is no port.
        out->value = elexs_port_name_number(argument.data(), argument.size());
        if (out->value == 0)
            return fail(reason, std::string(shape->name) + " port " + quoted(argument) + " is not COM1 to COM255");
        break;
    case Word::Clock:
        if (!parseWallClock(argument, &out->clock))
            return fail(reason, "CLOCK time " + quoted(argument) + " is not yyyy-mm-ddThh:mm:ss.mmm+hh:mm");
        break;
    case Word::Delay: {
        // Printed with %g: "200", "0.5", "1e+06", "-1", "nan", "inf".
        double ms = 0;
        // from_chars ignores the locale and stops at the first character it cannot use, so the end
        // is compared as well: "200ms" is refused. The number itself is dropped; the delay stays
        // as text in argument and value stays 0.
        const auto parsed = std::from_chars(argument.data(), argument.data() + argument.size(), ms);
        if (argument.empty() || parsed.ec != std::errc() || parsed.ptr != argument.data() + argument.size())
            return fail(reason, "DELAY " + quoted(argument) + " is not a number of milliseconds");
        break;
    }
    // CLOSECOM and TIMEINIT have nothing more to check.
    default:
        break;
    }
    out->argument = argument;
    return true;
}

} // namespace linelog
