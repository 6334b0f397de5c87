// The picture of velorin-log plot: the right readout (the sample) of each exchange over time,
// with the faults marked. Laid out in bounded memory: whatever the log's length, the picture
// keeps per pixel column only the lowest and highest sample and the faults seen there.
#pragma once

#include "Exchange.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QFontMetrics;
class QPainter;

// Where items fall on the time axis: the clock when the log gives one (exchanges without a
// clock time are then left out), else the log's seconds.
class PlotAxis {
public:
    // First pass: every item to be drawn.
    void take(const linelog::Item &item);
    bool empty() const { return !m_any; }
    bool clockAxis() const { return m_clock.any; }
    std::int64_t lowest() const { return clockAxis() ? m_clock.lowest : m_seconds.lowest; }
    std::int64_t highest() const { return clockAxis() ? m_clock.highest : m_seconds.highest; }
    int offsetMinutes() const { return m_offsetMinutes; }
    // The position of a line on the axis (clock: UTC milliseconds, else microseconds); none
    // when the axis is the clock and the line has none.
    std::optional<std::int64_t> position(const linelog::LogLine &line) const;

private:
    struct Span {
        bool any = false;
        std::int64_t lowest = 0;
        std::int64_t highest = 0;
        void widen(std::int64_t at);
    };
    void takeLine(const linelog::LogLine &line);
    bool m_any = false;
    Span m_clock;    // UTC milliseconds
    Span m_seconds;  // the log's microseconds, for a log without a clock
    int m_offsetMinutes = 0;
};

class PlotPicture {
public:
    PlotPicture(const PlotAxis &axis, int width, int height);

    // Second pass: every item, in order.
    void take(const linelog::Item &item);
    void finish();
    void paint(QPainter &painter) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint64_t exchangesDrawn() const { return m_exchanges; }

private:
    struct Column {
        int lowest = 0;
        int highest = 0;
        int last = 0;
        bool sample = false;
        bool noAnswer = false; // an exchange here ended with no answer shown
        bool missing = false;
        bool stale = false;
        bool lost = false;
        bool stuck = false;
        bool crop = false;     // a crop command was sent here
    };
    int columnOf(std::int64_t at) const;
    void mark(std::optional<int> from, int to, bool Column::*flag);
    void takeLine(const linelog::LogLine &line, std::uint32_t sequence);
    QString axisText(std::int64_t at, bool withDate) const;
    int legendHeight(const QFontMetrics &metrics) const;
    void paintLegend(QPainter &painter, int top) const;

    const PlotAxis &m_axis;
    int m_width;
    int m_height;
    int m_left;
    int m_right;
    int m_bottom;
    std::vector<Column> m_columns;
    std::uint64_t m_exchanges = 0;
    // A line lost or stuck since, in each run of the program (by the items' sequence), and the
    // column of that run's last line: one run's lines never end another's spell.
    struct Spells {
        std::optional<int> lostFrom;
        std::optional<int> stuckFrom;
        int lastColumn = 0;
    };
    std::vector<Spells> m_spells;
    std::uint32_t m_lastSequence = 0;
    int m_lowestSample = 0;
    int m_highestSample = 0;
    bool m_anySample = false;
};
