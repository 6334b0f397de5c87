/* The words of the line log, written down once: the library writes its lines with them
 * (elexs.c, port.c, trace.c) and the line log's reader builds its table from them
 * (linelog/LineWords.h). Plain C with no system header beyond standard C, for the library and
 * the C++ reader alike. A line is "<seconds> <WORD>[ <argument>][ -> <result>]" (elexs.h, THE
 * LINE LOG); a row of the table says what a word carries:
 *   X(word, argument, result, number, lowest, highest)
 *   argument  1: one field follows the word (the library escapes blanks in it);
 *   result    1: the line ends in " -> <result>", a whole number;
 *   number    1: the line's number, its result where it has one and else its argument, is a
 *             whole number from lowest to highest; 0: the line has no such number, or its
 *             argument has a rule of its own (a port's name, port_name.h; DELAY's pause as %g;
 *             CLOCK's wall-clock time, wall_clock.h), and lowest and highest are 0.
 * The six calls come first, in the order of elexs.h, then the events of the line; the reader
 * numbers the words in this order. */
#ifndef ELEXS_LINE_LOG_WORDS_H
#define ELEXS_LINE_LOG_WORDS_H

#include <stdint.h>

/* A count with no bound of its own: what the line's number can hold. */
#define ELEXS_LOG_NO_HIGHEST INT64_MAX

/* The routines a program calls: each line of these is a call's. */
#define ELEXS_LOG_CALLS(X)                                                                   \
    /* word       argument  result  number  lowest  highest */                               \
    X(OPENCOM,    1,        1,      1,      -32768, 32767) /* its mode, and what it gave */  \
    X(CLOSECOM,   0,        0,      0,      0,      0)                                       \
    X(SENDBYTE,   1,        0,      1,      -32768, 32767) /* the value as the caller gave it */ \
    X(READBYTE,   0,        1,      1,      -1,     255)   /* -1: no byte */                 \
    X(DELAY,      1,        0,      0,      0,      0)                                       \
    X(TIMEINIT,   0,        0,      0,      0,      0)

/* The events of the line, each written after the line of the call during which it happened,
 * and the lines the log keeps of its own (CLOCK, LOSTLINES). */
#define ELEXS_LOG_EVENTS(X)                                                                  \
    /* word       argument  result  number  lowest  highest */                               \
    X(STALE,      1,        0,      1,      1,      ELEXS_LOG_NO_HIGHEST) /* bytes dropped */ \
    X(LOST,       1,        0,      0,      0,      0)                                       \
    X(BACK,       1,        0,      0,      0,      0)                                       \
    X(STUCK,      1,        0,      0,      0,      0)                                       \
    X(UNSTUCK,    1,        0,      0,      0,      0)                                       \
    X(CLOCK,      1,        0,      0,      0,      0)                                       \
    X(READWAIT,   1,        0,      1,      0,      ELEXS_LOG_NO_HIGHEST) /* milliseconds */ \
    X(LOSTLINES,  1,        0,      1,      1,      ELEXS_LOG_NO_HIGHEST) /* lines lost */

#define ELEXS_LINE_LOG_WORDS(X) ELEXS_LOG_CALLS(X) ELEXS_LOG_EVENTS(X)

/* Each word by its place in the table: ELEXS_LOG_OPENCOM, ..., ELEXS_LOG_LOSTLINES. */
enum elexs_log_word {
#define ELEXS_LOG_WORD_ENTRY(word, argument, result, number, lowest, highest) ELEXS_LOG_##word,
    ELEXS_LINE_LOG_WORDS(ELEXS_LOG_WORD_ENTRY)
#undef ELEXS_LOG_WORD_ENTRY
    ELEXS_LOG_WORD_COUNT
};

/* How many of the words are calls: the table's first ones, ELEXS_LOG_OPENCOM to ELEXS_LOG_TIMEINIT. */
enum {
#define ELEXS_LOG_ONE_MORE(word, argument, result, number, lowest, highest) +1
    ELEXS_LOG_CALL_COUNT = 0 ELEXS_LOG_CALLS(ELEXS_LOG_ONE_MORE)
#undef ELEXS_LOG_ONE_MORE
};

/* The word as the log spells it: "OPENCOM", "READWAIT", ...; "" for a number not in the table. */
static inline const char *elexs_log_word_name(enum elexs_log_word word)
{
    switch (word) {
#define ELEXS_LOG_WORD_CASE(word, argument, result, number, lowest, highest) \
    case ELEXS_LOG_##word:                                                  \
        return #word;
        ELEXS_LINE_LOG_WORDS(ELEXS_LOG_WORD_CASE)
#undef ELEXS_LOG_WORD_CASE
    case ELEXS_LOG_WORD_COUNT:
        break;
    }
    return "";
}

/* The name of a word of the table, for the writer: ELEXS_LOG_WORD(SENDBYTE) is "SENDBYTE", and a
 * word missing from the table does not compile. */
#define ELEXS_LOG_WORD(word) elexs_log_word_name(ELEXS_LOG_##word)

#endif
