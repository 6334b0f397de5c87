#pragma once

// The --from / --to of velorin-log and the replay: a moment given as the log's own seconds or as
// a clock time, and whether a line falls within a range of them.

#include "Line.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linelog {

struct TimeBound {
    enum class Kind { Seconds, Clock };
    Kind kind = Kind::Seconds;
    // Seconds: the log's seconds in microseconds.
    std::int64_t micros = 0;
    // Clock: milliseconds since 1970 UTC when an offset was given; without one, the local time
    // of the recording machine, counted the same way as if it were UTC.
    std::int64_t millis = 0;
    bool hasOffset = false;
};

// "754.2" (log seconds, at most six decimals), or a clock time "2026-12-19", "2026-12-19T10:32",
// "2026-12-19 10:32:05", "2026-12-19T10:32:05.250", each with "Z" or "+01:00" or not (without
// it: the recording machine's local time). nullopt and *reason for anything else.
std::optional<TimeBound> parseTimeBound(std::string_view text, std::string *reason);

// "12:15:41", "12:15", "12:15:41.250": a time of day without its date, as milliseconds since
// midnight. nullopt for anything else. The commands place it on the log's day (placeOnDay).
std::optional<std::int64_t> parseTimeOfDay(std::string_view text);
// The clock bound of that time of day on the local date daysSince1970 (the recording machine's
// local time, as a bound without an offset).
TimeBound placeOnDay(std::int64_t daysSince1970, std::int64_t millisOfDay);
// The local date of a moment, in days since 1970-01-01.
std::int64_t localDay(const WallClock &clock);

// Negative: the line is before the bound, 0 at it, positive after it. nullopt when it cannot be
// told: a clock bound and a line without a clock time.
std::optional<int> compareWithBound(std::int64_t micros, const std::optional<WallClock> &clock,
                                    const TimeBound &bound);

// From and to, both ends included, either open.
struct TimeRange {
    std::optional<TimeBound> from;
    std::optional<TimeBound> to;

    bool bounded() const { return from || to; }
    // A line that cannot be placed against a bound (no clock time) is outside a bounded range.
    bool contains(std::int64_t micros, const std::optional<WallClock> &clock) const;
};

} // namespace linelog
