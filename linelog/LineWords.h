#pragma once

// The line log's words as the reader goes by them, made from the table the library writes its
// lines with (line_log_words.h): a word, what it carries and the range of its number are
// written there once, for both. Not part of linelog's interface.

#include "Line.h"
#include "line_log_words.h"

#include <cstddef>
#include <cstdint>

namespace linelog {

struct WordShape {
    Word word;
    const char *name;
    bool argument;  // one field follows the word
    bool result;    // " -> <result>" ends the line
    // The line's number (Line::value: its result where it has one, else its argument) is a
    // whole number from lowest to highest; where not, the word's own rule reads its argument.
    bool number;
    std::int64_t lowest;
    std::int64_t highest;
};

// By the word's number: kShapes[i] is the shape of Word(i).
inline constexpr WordShape kShapes[] = {
#define LINELOG_WORD_SHAPE(word, argument, result, number, lowest, highest) \
    {static_cast<Word>(ELEXS_LOG_##word), #word, (argument) != 0, (result) != 0, (number) != 0, (lowest), (highest)},
    ELEXS_LINE_LOG_WORDS(LINELOG_WORD_SHAPE)
#undef LINELOG_WORD_SHAPE
};

inline constexpr std::size_t kWordCount = sizeof kShapes / sizeof kShapes[0];
static_assert(kWordCount == ELEXS_LOG_WORD_COUNT && static_cast<std::size_t>(Word::LostLines) + 1 == kWordCount,
              "every word of the table is a Word, and no Word is missing from it");

constexpr const WordShape &wordShape(Word word)
{
    return kShapes[static_cast<std::size_t>(word)];
}

// Whether value is a number the shape's line can carry: the one check of each range, for the
// common lines' parse and the full one alike.
constexpr bool numberFits(const WordShape &shape, std::int64_t value)
{
    return value >= shape.lowest && value <= shape.highest;
}

constexpr bool numberFits(Word word, std::int64_t value)
{
    return numberFits(wordShape(word), value);
}

} // namespace linelog
