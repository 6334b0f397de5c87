#pragma once

// The parse of the lines that make nearly all of a log, inline: LineReader tries it on every
// line before the full parser (parseLine), which tries it too. Not part of linelog's interface.

#include "Line.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace linelog {
namespace common {

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline std::uint64_t eightBytes(const char *at)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

// The number of '0'-'9' bytes before the first other one in a word read from the text (its
// first byte the lowest); 8 when all are digits. A byte's test may spill into the bytes after
// it (0xFA and above), never into those before, so the first one that fails is the first.
inline std::size_t digitsAtStart(std::uint64_t bytes)
{
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    const std::uint64_t other = ((bytes & kHigh) ^ kZeros) | (((bytes + 0x0606060606060606ULL) & kHigh) ^ kZeros);
    return other == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(other)) / 8;
}

// The number eight bytes of 0 to 9 make, the first byte the most significant: added up in
// pairs, fours and the eight.
inline std::uint64_t digitsValue(std::uint64_t digits)
{
    digits = (digits * 10) + (digits >> 8);
    return (((digits & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)))
            + (((digits >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))))
           >> 32;
}

// "[-]<1 to 5 digits>" filling [at, end): the numbers of the common lines.
inline bool parseShortInteger(const char *at, const char *end, std::int64_t *out)
{
    const bool negative = at != end && *at == '-';
    if (negative)
        ++at;
    if (at == end || end - at > 5)
        return false;
    std::int64_t value = 0;
    for (; at != end; ++at) {
        if (!isDigit(*at))
            return false;
        value = value * 10 + (*at - '0');
    }
    *out = negative ? -value : value;
    return true;
}

// The lines that make nearly all of a log, as the library writes them (six decimals, then
// READBYTE -> r, SENDBYTE n or TIMEINIT), parsed straight through. False for anything else,
// well formed or not: the full parser takes those, and tells what is wrong.
inline bool parseCommonLine(std::string_view text, LineView *out)
{
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    return false;  // the sums below read the bytes in a little-endian word
#endif
    const char *c = text.data();
    const char *const end = c + text.size();
    const char *const wholeStart = c;
    std::int64_t seconds = 0;
    // The whole seconds, one to seven digits (a log's first day and a half, and far beyond),
    // found and added up in one word as the decimals below; more digits one by one.
    const std::size_t whole = text.size() >= 8 ? digitsAtStart(eightBytes(c)) : 8;
    if (whole == 0)
        return false;
    if (whole < 8) {
        // Moved up so that zero bytes lead, as "\0\0dddddd" below.
        const unsigned shift = static_cast<unsigned>(8 * (8 - whole));
        seconds = static_cast<std::int64_t>(digitsValue((eightBytes(c) << shift) - (0x3030303030303030ULL << shift)));
        c += whole;
    } else {
        for (; c != end && isDigit(*c); ++c) {
            if (c - wholeStart == 12)
                return false;
            seconds = seconds * 10 + (*c - '0');
        }
    }
    if (c == wholeStart || end - c < 8 + 8 || *c != '.' || c[7] != ' ')
        return false;
    // The six decimals at once: the eight bytes from the '.' moved up by two, "\0\0dddddd",
    // checked to be digits and then added up in pairs, fours and the eight.
    std::uint64_t digits = eightBytes(c + 1) << 16;
    constexpr std::uint64_t kZeros = 0x3030303030300000ULL;
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F00000ULL;
    if ((digits & kHigh) != kZeros || ((digits + 0x0606060606060000ULL) & kHigh) != kZeros)
        return false;
    const std::int64_t fraction = static_cast<std::int64_t>(digitsValue(digits - kZeros));
    c += 8;
    const std::uint64_t word = eightBytes(c);
    std::int64_t value = 0;
    std::string_view argument;
    Word parsed;
    if (word == eightBytes("READBYTE")) {
        if (end - c < 13 || std::memcmp(c + 8, " -> ", 4) != 0 || !parseShortInteger(c + 12, end, &value)
            || value < -1 || value > 255)
            return false;
        parsed = Word::ReadByte;
    } else if (word == eightBytes("SENDBYTE")) {
        if (end - c < 10 || c[8] != ' ' || !parseShortInteger(c + 9, end, &value) || value < -32768
            || value > 32767)
            return false;
        argument = std::string_view(c + 9, static_cast<std::size_t>(end - (c + 9)));
        parsed = Word::SendByte;
    } else if (word == eightBytes("TIMEINIT") && end - c == 8) {
        parsed = Word::TimeInit;
    } else {
        return false;
    }
    out->micros = seconds * 1000000 + fraction;
    out->word = parsed;
    out->argument = argument;
    out->value = value;
    out->clock = WallClock{};
    return true;
}

} // namespace common
} // namespace linelog
