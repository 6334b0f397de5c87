/*
 * Reads the text of a time limit into a TimeBound and tells whether a line's time lies before, at
 * or after it. Text is tried as log seconds first, then as a clock time, which is written out in
 * full and handed to parseWallClock. A clock bound without an offset holds local time counted as
 * UTC, so compareWithBound shifts the line's clock by the line's own offset before comparing.
 * TimeRange::contains rests on that comparison, and nothing is kept between calls.
 */
#include "TimeBound.h"

#include "CommonLine.h"
#include "Line.h"

#include <cstdio>

namespace linelog {

namespace {

std::optional<TimeBound> parseSecondsBound(std::string_view text)
{
    // Written as a line's seconds are, and read by the same rule.
    TimeBound bound;
    bound.kind = TimeBound::Kind::Seconds;
    if (!common::parseSeconds(text, &bound.micros))
        return std::nullopt;
    return bound;
}

std::optional<TimeBound> parseClockBound(std::string_view text)
{
    // The date, then optionally the time and the offset, each checked as wellformed as CLOCK's.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millis = 0;
    // The place of the next unread character: 10 after the date, 16 after hh:mm, 19 after :ss and
    // 23 after .mmm. Each part is looked for only if the one before it was there, so in
    // "10:32.250" the point is left over and refused below.
    std::size_t at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        hour = digitsAt(text, at + 1, 2);
        if (at + 3 >= text.size() || text[at + 3] != ':')
            return std::nullopt;
        minute = digitsAt(text, at + 4, 2);
        at += 6;
        if (at < text.size() && text[at] == ':') {
            second = digitsAt(text, at + 1, 2);
            at += 3;
            if (at < text.size() && text[at] == '.') {
                millis = digitsAt(text, at + 1, 3);
                at += 4;
            }
        }
    }
    // Only a negative field is refused here; a month of 13 gets past this and is left to
    // parseWallClock.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || millis < 0)
        return std::nullopt;

    std::string offset = "Z";
    bool hasOffset = false;
    if (at < text.size()) {
        // Whatever is left must be a whole offset, so a fourth decimal or a trailing space makes
        // the text no bound.
        const std::string_view rest = text.substr(at);
        if (rest == "Z") {
            hasOffset = true;
        } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
            offset = std::string(rest);
            hasOffset = true;
        } else {
            return std::nullopt;
        }
    }
    // One checker of dates and offsets: CLOCK's own, on the bound written out in full.
    char full[96];
    // "2026-12-19T10:32" becomes "2026-12-19T10:32:00.000Z", with hasOffset still false.
    std::snprintf(full, sizeof full, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s", year, month, day, hour,
                  minute, second, millis, offset.c_str());
    WallClock clock;
    if (!parseWallClock(full, &clock))
        return std::nullopt;
    TimeBound bound;
    bound.kind = TimeBound::Kind::Clock;
    bound.hasOffset = hasOffset;
    bound.millis = clock.utcMillis;  // with "Z" written in, the local time counted as UTC
    return bound;
}

} // namespace

// On success *reason is left as it was; on failure it quotes at most 60 characters of the text,
// and a null reason is allowed.
std::optional<TimeBound> parseTimeBound(std::string_view text, std::string *reason)
{
    if (std::optional<TimeBound> bound = parseSecondsBound(text))
        return bound;
    if (std::optional<TimeBound> bound = parseClockBound(text))
        return bound;
    if (reason)
        *reason = "\"" + std::string(text.substr(0, 60))
                  + "\" is neither log seconds (754.2) nor a clock time (2026-12-19T10:32:05, optionally "
                    "with .mmm and +01:00)";
    return std::nullopt;
}

std::optional<std::int64_t> parseTimeOfDay(std::string_view text)
{
    // hh:mm, then optionally :ss and .mmm: the time part of a clock bound, and nothing around it.
    if (text.size() != 5 && text.size() != 8 && text.size() != 12)
        return std::nullopt;
    if (text[2] != ':' || (text.size() > 5 && text[5] != ':') || (text.size() > 8 && text[8] != '.'))
        return std::nullopt;
    const int hour = digitsAt(text, 0, 2);
    const int minute = digitsAt(text, 3, 2);
    const int second = text.size() > 5 ? digitsAt(text, 6, 2) : 0;
    const int millis = text.size() > 8 ? digitsAt(text, 9, 3) : 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millis < 0)
        return std::nullopt;
    // 12:15:41.250 gives 44141 seconds, so 44141250.
    return ((hour * 60 + minute) * 60 + second) * std::int64_t(1000) + millis;
}

TimeBound placeOnDay(std::int64_t daysSince1970, std::int64_t millisOfDay)
{
    TimeBound bound;
    bound.kind = TimeBound::Kind::Clock;
    bound.hasOffset = false;
    bound.millis = daysSince1970 * 86400000 + millisOfDay;
    return bound;
}

std::int64_t localDay(const WallClock &clock)
{
    const std::int64_t local = clock.utcMillis + static_cast<std::int64_t>(clock.offsetMinutes) * 60000;
    // Division rounds towards zero, so a negative remainder takes one day off: local -1 divides to
    // 0 and becomes day -1, the last of 1969.
    return local / 86400000 - (local % 86400000 < 0 ? 1 : 0);
}

std::optional<int> compareWithBound(std::int64_t micros, const std::optional<WallClock> &clock, const TimeBound &bound)
{
    auto sign = [](std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (bound.kind == TimeBound::Kind::Seconds)
        return sign(micros, bound.micros);
    if (!clock)
        return std::nullopt;
    // A line at 09:32 UTC with offsetMinutes 60 counts as 10:32 here, and so is at a bound of
    // 10:32 given without an offset.
    const std::int64_t at = bound.hasOffset ? clock->utcMillis
                                            : clock->utcMillis + static_cast<std::int64_t>(clock->offsetMinutes) * 60000;
    return sign(at, bound.millis);
}

bool TimeRange::contains(std::int64_t micros, const std::optional<WallClock> &clock) const
{
    if (from) {
        const std::optional<int> against = compareWithBound(micros, clock, *from);
        if (!against || *against < 0)
            return false;
    }
    // A date alone means its midnight, so a to of 2026-12-19 leaves out all of that day after
    // 00:00:00.000.
    if (to) {
        const std::optional<int> against = compareWithBound(micros, clock, *to);
        if (!against || *against > 0)
            return false;
    }
    return true;
}

} // namespace linelog
