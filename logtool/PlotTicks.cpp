/*
 * Computes where axis ticks go and the text each one carries. roundTimeTicks and roundValueTicks
 * both try round steps from the finest up, count the multiples in the span through the floor and
 * ceiling divisions, and keep the first step that fits. The two text functions take that step back
 * in, since it decides how much of a time is worth printing. Nothing is kept between calls.
 */
#include "PlotTicks.h"

#include "Line.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// In milliseconds; past the last, whole multiples of it.
constexpr std::int64_t kTimeSteps[] = {
    1, 2, 5, 10, 20, 50, 100, 200, 500,
    kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour, 2 * kHour, 3 * kHour, 6 * kHour, 12 * kHour,
    kDay, 2 * kDay, 7 * kDay,
};

// C++ division rounds toward zero, so a negative inexact quotient is lowered by one: -7 / 2 gives
// -3, and this gives -4.
std::int64_t floorDivide(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t ceilDivide(std::int64_t a, std::int64_t b)
{
    return -floorDivide(-a, b);
}

// The count of multiples of step (moved by shift) within [low, high].
std::int64_t ticksWithin(std::int64_t low, std::int64_t high, std::int64_t shift, std::int64_t step)
{
    // For 0 to 10000 with step 2000 and no shift this is 5 - 0 + 1 = 6 ticks.
    return floorDivide(high + shift, step) - ceilDivide(low + shift, step) + 1;
}

} // namespace

TimeTicks roundTimeTicks(std::int64_t low, std::int64_t high, std::int64_t unitsPerSecond, std::int64_t shift,
                         int most)
{
    TimeTicks ticks;
    most = std::max(1, most);
    if (high <= low) {
        ticks.step = unitsPerSecond;
        ticks.at.push_back(low);
        return ticks;
    }
    // Steps under the axis's unit (a millisecond axis has none below 1 ms) are left out.
    auto inUnits = [unitsPerSecond](std::int64_t millis) { return millis * unitsPerSecond / 1000; };
    std::int64_t step = 0;
    for (std::int64_t millis : kTimeSteps) {
        const std::int64_t candidate = inUnits(millis);
        if (candidate >= 1 && ticksWithin(low, high, shift, candidate) <= most) {
            step = candidate;
            break;
        }
    }
    if (step == 0) {
        const std::int64_t week = inUnits(7 * kDay);
        // The span alone gives a first guess; where the multiples fall can add a tick, so the loop
        // below widens the step until the count fits.
        const std::int64_t weeks = std::max<std::int64_t>(1, ceilDivide(high - low, week * most));
        step = weeks * week;
        while (ticksWithin(low, high, shift, step) > most)
            step += week;
    }
    ticks.step = step;
    // The first multiple is found on the shifted scale and moved back, so the ticks stay in the
    // axis's own units.
    for (std::int64_t at = ceilDivide(low + shift, step) * step - shift; at <= high; at += step)
        ticks.at.push_back(at);
    // A span can miss every multiple: from 11 to 14 ms with most 1, steps 1 and 2 give 4 and 2
    // ticks, step 5 gives none, and 11 is used.
    if (ticks.at.empty())
        ticks.at.push_back(low);
    return ticks;
}

std::vector<int> roundValueTicks(int low, int high, int most)
{
    most = std::max(1, most);
    if (high < low)
        std::swap(low, high);
    int step = 1;
    for (int power = 1;; power *= 10) {
        bool found = false;
        for (int factor : {1, 2, 5}) {
            step = factor * power;
            // For 0 to 255 with most 6, step 20 gives 13 ticks and step 50 gives 6, so 50 is
            // taken.
            const int count = static_cast<int>(floorDivide(high, step) - ceilDivide(low, step) + 1);
            if (count <= most) {
                found = true;
                break;
            }
        }
        if (found || power > 100000)
            break;
    }
    std::vector<int> ticks;
    for (std::int64_t value = ceilDivide(low, step) * step; value <= high; value += step)
        ticks.push_back(static_cast<int>(value));
    return ticks;
}

std::string clockTickText(std::int64_t utcMillis, int offsetMinutes, std::int64_t stepMillis)
{
    // "2026-12-19T10:32:05.250+01:00", cut to what the step needs.
    const std::string text = linelog::formatWallClock(linelog::WallClock{utcMillis, offsetMinutes});
    const std::int64_t local = utcMillis + static_cast<std::int64_t>(offsetMinutes) * kMinute;
    // Floor division keeps the midnight test right for local times before 1970 too.
    const bool midnight = floorDivide(local, kDay) * kDay == local;
    if (stepMillis >= kDay || midnight)
        return text.substr(5, 5);
    if (stepMillis >= kMinute)
        return text.substr(11, 5);
    if (stepMillis >= kSecond)
        return text.substr(11, 8);
    if (stepMillis >= 100)
        return text.substr(11, 10);
    if (stepMillis >= 10)
        return text.substr(11, 11);
    return text.substr(11, 12);
}

std::string secondsTickText(std::int64_t micros, std::int64_t stepMicros)
{
    int decimals = 0;
    // One decimal is added until the step is a whole number of that unit: 500000 needs one, 20000
    // needs two.
    for (std::int64_t unit = 1000000; decimals < 6 && stepMicros % unit != 0; unit /= 10)
        ++decimals;
    char text[48];
    std::snprintf(text, sizeof text, "%.*f s", decimals, static_cast<double>(micros) / 1e6);
    return text;
}
