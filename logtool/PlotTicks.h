// Where the plot's axes put their ticks: at round times and at whole numbers, the way a person
// reads a chart, never at the even fractions of a span that land on 10:32:07.384.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TimeTicks {
    std::int64_t step = 0;               // in the axis's units
    std::vector<std::int64_t> at;        // in the axis's units, low to high
};

// Ticks from low to high (both in units of 1/unitsPerSecond s) at the multiples of the
// smallest round step (1, 2, 5, 10, 20, 50, 100, 200, 500 ms, 1, 2, 5, 10, 15, 30 s, 1, 2, 5,
// 10, 15, 30 min, 1, 2, 3, 6, 12 h, 1, 2, 7 days, then whole weeks) that gives at most `most`
// ticks. shift moves the multiples onto the local clock (the UTC offset, in the same units):
// a tick each hour falls on the local hour. One tick at low when the span is empty.
TimeTicks roundTimeTicks(std::int64_t low, std::int64_t high, std::int64_t unitsPerSecond, std::int64_t shift,
                         int most);

// Whole numbers from low to high (included) at a step of 1, 2 or 5 times a power of ten, the
// smallest that gives at most `most` of them.
std::vector<int> roundValueTicks(int low, int high, int most);

// A tick's text on a clock axis, as fine as its step needs: "12-19" for days, "10:32" for
// minutes and hours, "10:32:05" for seconds, "10:32:05.2" or "10:32:05.250" below; a tick on
// local midnight with a step under a day shows its date instead. utcMillis and the offset.
std::string clockTickText(std::int64_t utcMillis, int offsetMinutes, std::int64_t stepMillis);
// A tick's text on the log's seconds: "754 s", "754.5 s", with the decimals the step needs.
std::string secondsTickText(std::int64_t micros, std::int64_t stepMicros);
