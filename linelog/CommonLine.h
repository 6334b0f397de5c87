#pragma once

// The parse of the lines that make nearly all of a log, inline: LineReader tries it on every
// line before the full parser (parseLine), which tries it too. And the seconds every line opens
// with, read here for all who read them: these lines, the full parser, a bound given in log
// seconds (TimeBound.h). Not part of linelog's interface.

#include "Line.h"
#include "LineWords.h"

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

// The seconds at [at, end) as the library writes them: one to twelve digits, '.' and six digits,
// in microseconds (12.000103 -> 12000103). Gives the end of what it read, or nullptr when they
// are not in that form (readSeconds then reads them byte by byte). It reads no byte at or past
// end. Always inline: a call on every line of a log costs more than the few words it adds.
[[gnu::always_inline]] inline const char *readWrittenSeconds(const char *at, const char *end, std::int64_t *micros)
{
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    return nullptr;  // the sums below read the bytes in a little-endian word
#endif
    const char *c = at;
    std::int64_t seconds = 0;
    // The whole seconds, one to seven digits (a log's first day and a half, and far beyond),
    // found and added up in one word as the decimals below; more digits one by one.
    const std::size_t whole = end - c >= 8 ? digitsAtStart(eightBytes(c)) : 8;
    if (whole == 0)
        return nullptr;
    if (whole < 8) {
        // Moved up so that zero bytes lead, as "\0\0dddddd" below.
        const unsigned shift = static_cast<unsigned>(8 * (8 - whole));
        seconds = static_cast<std::int64_t>(digitsValue((eightBytes(c) << shift) - (0x3030303030303030ULL << shift)));
        c += whole;
    } else {
        for (; c != end && isDigit(*c); ++c) {
            if (c - at == 12)
                return nullptr;
            seconds = seconds * 10 + (*c - '0');
        }
    }
    // No digit at all leaves c at at with fewer than nine bytes after it: refused here too.
    if (end - c < 9 || *c != '.')
        return nullptr;
    // The six decimals at once: the eight bytes from the '.' moved up by two, "\0\0dddddd",
    // checked to be digits and then added up in pairs, fours and the eight.
    std::uint64_t digits = eightBytes(c + 1) << 16;
    constexpr std::uint64_t kZeros = 0x3030303030300000ULL;
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F00000ULL;
    if ((digits & kHigh) != kZeros || ((digits + 0x0606060606060000ULL) & kHigh) != kZeros)
        return nullptr;
    *micros = seconds * 1000000 + static_cast<std::int64_t>(digitsValue(digits - kZeros));
    return c + 7;
}

// The same rule byte by byte, for every form: what readSeconds does with one the library does
// not write. Out of line, so that the common lines' parse stays short.
[[gnu::noinline]] inline const char *readSecondsByteByByte(const char *at, const char *end, std::int64_t *micros)
{
    const char *c = at;
    std::int64_t seconds = 0;
    for (; c != end && isDigit(*c) && c - at < 12; ++c)
        seconds = seconds * 10 + (*c - '0');
    if (c == at)
        return nullptr;
    std::int64_t fraction = 0;
    if (c != end && *c == '.') {
        const char *d = c + 1;
        for (; d != end && isDigit(*d) && d - c <= 6; ++d)
            fraction = fraction * 10 + (*d - '0');
        static const std::int64_t kScale[] = {1, 100000, 10000, 1000, 100, 10, 1};
        const std::ptrdiff_t decimals = d - (c + 1);
        // A '.' with no digit after it is not part of the seconds.
        if (decimals > 0) {
            fraction *= kScale[decimals];
            c = d;
        }
    }
    *micros = seconds * 1000000 + fraction;
    return c;
}

// The seconds at [at, end): the longest start of it that is one to twelve digits, then
// optionally '.' and one to six digits, in microseconds. Gives the end of what it read, where the
// caller looks for the field's end, or nullptr when at is no digit. It reads no byte at or past
// end.
inline const char *readSeconds(const char *at, const char *end, std::int64_t *micros)
{
    const char *const written = readWrittenSeconds(at, end, micros);
    return written != nullptr ? written : readSecondsByteByByte(at, end, micros);
}

// The whole of text as seconds: false when anything else is in it.
inline bool parseSeconds(std::string_view text, std::int64_t *micros)
{
    const char *const end = text.data() + text.size();
    const char *const after = readSeconds(text.data(), end, micros);
    return after != nullptr && after == end;
}

// The eight bytes of a word eight letters long, as eightBytes reads them from a line.
constexpr std::uint64_t wordBytes(Word word)
{
    const char *name = wordShape(word).name;
    std::uint64_t bytes = 0;
    for (int i = 7; i >= 0; --i)
        bytes = (bytes << 8) | static_cast<unsigned char>(name[i]);
    return bytes;
}

// The lines that make nearly all of a log, as the library writes them (six decimals, then
// READBYTE -> r, SENDBYTE n or TIMEINIT), parsed straight through. False for anything else,
// well formed or not: the full parser takes those, and tells what is wrong.
inline bool parseCommonLine(std::string_view text, LineView *out)
{
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    return false;  // the word is compared as a little-endian word
#endif
    static_assert(std::string_view(wordShape(Word::ReadByte).name).size() == 8
                      && std::string_view(wordShape(Word::SendByte).name).size() == 8
                      && std::string_view(wordShape(Word::TimeInit).name).size() == 8,
                  "the common lines' words are compared as eight bytes");
    // Made when the program is built, never on the way.
    constexpr std::uint64_t kReadByte = wordBytes(Word::ReadByte);
    constexpr std::uint64_t kSendByte = wordBytes(Word::SendByte);
    constexpr std::uint64_t kTimeInit = wordBytes(Word::TimeInit);
    const char *c = text.data();
    const char *const end = c + text.size();
    std::int64_t micros = 0;
    c = readWrittenSeconds(c, end, &micros);
    // The seconds, a blank and a word of eight letters at least.
    if (c == nullptr || end - c < 1 + 8 || *c != ' ')
        return false;
    ++c;
    const std::uint64_t word = eightBytes(c);
    std::int64_t value = 0;
    std::string_view argument;
    Word parsed;
    if (word == kReadByte) {
        if (end - c < 13 || std::memcmp(c + 8, " -> ", 4) != 0 || !parseShortInteger(c + 12, end, &value)
            || !numberFits(Word::ReadByte, value))
            return false;
        parsed = Word::ReadByte;
    } else if (word == kSendByte) {
        if (end - c < 10 || c[8] != ' ' || !parseShortInteger(c + 9, end, &value) || !numberFits(Word::SendByte, value))
            return false;
        argument = std::string_view(c + 9, static_cast<std::size_t>(end - (c + 9)));
        parsed = Word::SendByte;
    } else if (word == kTimeInit && end - c == 8) {
        parsed = Word::TimeInit;
    } else {
        return false;
    }
    out->micros = micros;
    out->word = parsed;
    out->argument = argument;
    out->value = value;
    out->clock = WallClock{};
    return true;
}

} // namespace common
} // namespace linelog
