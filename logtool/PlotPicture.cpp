/*
 * Turns the exchanges of a log into a picture by way of one record per pixel column. A first pass
 * fills PlotAxis with the time span and the clock offset; it has to be complete before PlotPicture
 * takes its first item, because a column once filled is not moved. PlotPicture then maps each
 * item's time to a column and gathers samples and fault flags there, while lost and stuck spells
 * stay open per run until a later line closes them. finish() closes the rest, so it belongs after
 * the last take() and before paint(), which reads the columns and changes none of them.
 */
#include "PlotPicture.h"

#include "LineLog.h"
#include "PlotTicks.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kSampleColour(20, 70, 170);
const QColor kMissingColour(200, 30, 30);
const QColor kStaleColour(120, 40, 160);
const QColor kCropColour(20, 140, 60);
// The fourth number is the opacity: bands are translucent, so a column both lost and stuck shows
// both tints. Lost shares its red with missing bytes and is told apart by being a band, not a
// triangle.
const QColor kLostColour(200, 30, 30, 45);
const QColor kStuckColour(230, 180, 0, 60);
const QColor kGridColour(220, 220, 220);

// Samples are bytes: the axis shows at least this band, the one the window's trace shows.
constexpr int kBandLow = 245;
constexpr int kBandHigh = 260;

// The fault marks, each kind its own shape and colour, so that they are told apart also where
// colours are not (a grey print, a colour-blind reader): missing bytes a red triangle along the
// bottom, stale bytes a purple square above it, a crop command a green triangle from the top.
void drawMissingMark(QPainter &painter, QPointF bottomCentre)
{
    // y grows downwards, so the tip at -8 points up from a base 8 pixels wide.
    const QPointF corners[] = {bottomCentre + QPointF(-4, 0), bottomCentre + QPointF(4, 0),
                               bottomCentre + QPointF(0, -8)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMissingColour);
    painter.drawPolygon(corners, 3);
}

void drawStaleMark(QPainter &painter, QPointF bottomCentre)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(kStaleColour);
    painter.drawRect(QRectF(bottomCentre.x() - 3.5, bottomCentre.y() - 7, 7, 7));
}

void drawCropMark(QPainter &painter, QPointF topCentre)
{
    const QPointF corners[] = {topCentre + QPointF(-4, 0), topCentre + QPointF(4, 0), topCentre + QPointF(0, 8)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCropColour);
    painter.drawPolygon(corners, 3);
}

// Decided by exclusion: a kind added to ExchangeKind counts as a crop command here until it is
// named in this test.
bool isCrop(linelog::ExchangeKind kind)
{
    return kind != linelog::ExchangeKind::Start && kind != linelog::ExchangeKind::Unknown;
}

// Legend rows are this tall; the plot's area starts below the last of them.
constexpr int kLegendRow = 18;
constexpr int kTitleHeight = 28;

} // namespace

// Until any is set, lowest and highest hold nothing to compare with, so the first value becomes
// both ends.
void PlotAxis::Span::widen(std::int64_t at)
{
    lowest = any ? std::min(lowest, at) : at;
    highest = any ? std::max(highest, at) : at;
    any = true;
}

// Log seconds and clock times are gathered side by side, since a line may carry no clock. The
// first clocked line gives the offset for the whole axis: a later change of offset moves no label.
// That test has to come before widen(), which sets m_clock.any.
void PlotAxis::takeLine(const linelog::LogLine &line)
{
    m_any = true;
    m_seconds.widen(line.line.micros);
    if (line.clock) {
        if (!m_clock.any)
            m_offsetMinutes = line.clock->offsetMinutes;
        m_clock.widen(line.clock->utcMillis);
    }
}

// Lines outside an exchange do not stretch the axis, nor do an exchange's later lines. They may
// thus lie beyond its ends, which columnOf() allows for.
void PlotAxis::take(const linelog::Item &item)
{
    if (const auto *exchange = std::get_if<linelog::Exchange>(&item))
        takeLine(exchange->first);
}

// The unit follows the axis: microseconds of the log, or UTC milliseconds on a clock axis. A
// result is comparable only with the ends of the same axis. On a clock axis a line without a clock
// has no place, and callers leave it out.
std::optional<std::int64_t> PlotAxis::position(const linelog::LogLine &line) const
{
    if (!clockAxis())
        return line.line.micros;
    if (!line.clock)
        return std::nullopt;
    return line.clock->utcMillis;
}

PlotPicture::PlotPicture(const PlotAxis &axis, int width, int height)
    : m_axis(axis), m_width(width), m_height(height), m_left(64), m_right(24), m_bottom(64)
{
    // One column for each pixel between the margins: a width of 1200 gives 1200 - 64 - 24 = 1112.
    // At least one is kept for a very narrow picture, as columnOf() and finish() index up to
    // size() - 1.
    m_columns.resize(static_cast<std::size_t>(std::max(1, m_width - m_left - m_right)));
}

int PlotPicture::columnOf(std::int64_t at) const
{
    const std::int64_t low = m_axis.lowest();
    const std::int64_t span = m_axis.highest() - low;
    const int last = static_cast<int>(m_columns.size()) - 1;
    // A single instant has no span to divide by and goes to the middle: column 555 of 1112.
    if (span <= 0)
        return last / 2;
    // With 1112 columns, a time a quarter of the way along gives 0.25 * 1111 = 277.75, so column
    // 278. The clamp puts times beyond the axis on its first or last column.
    const double share = static_cast<double>(at - low) / static_cast<double>(span);
    return std::clamp(static_cast<int>(std::lround(share * last)), 0, last);
}

// Sets the flag from one column to the other, both included: 40 to 43 marks four columns. Where
// time ran backwards and from is the later one, say 50 to 43, only column 43 is marked. An empty
// from also marks to alone, so callers test first that a spell is open.
void PlotPicture::mark(std::optional<int> from, int to, bool Column::*flag)
{
    for (int column = std::min(from.value_or(to), to); column <= to; ++column)
        m_columns[static_cast<std::size_t>(column)].*flag = true;
}

void PlotPicture::takeLine(const linelog::LogLine &line, std::uint32_t sequence)
{
    using linelog::Word;
    const std::optional<std::int64_t> at = m_axis.position(line);
    if (!at)
        return;
    const int column = columnOf(*at);
    // The sequence number is the index, so that a line of one run cannot close a spell of another.
    // Numbers skipped over get empty spells, which finish() passes by.
    if (m_spells.size() <= sequence)
        m_spells.resize(sequence + 1);
    Spells &spells = m_spells[sequence];
    spells.lastColumn = column;
    m_lastSequence = sequence;
    switch (line.line.word) {
    case Word::Lost:
        // A repeated report keeps the first column, so the band starts where the trouble began.
        if (!spells.lostFrom)
            spells.lostFrom = column;
        break;
    case Word::Back:
    case Word::OpenCom:
    case Word::CloseCom:
        if (spells.lostFrom)
            mark(spells.lostFrom, column, &Column::lost);
        spells.lostFrom.reset();
        // Back ends only the lost spell; output that was stuck stays stuck. Opening or closing the
        // port goes on and ends both.
        if (line.line.word == Word::Back)
            break;
        if (spells.stuckFrom)
            mark(spells.stuckFrom, column, &Column::stuck);
        spells.stuckFrom.reset();
        break;
    case Word::Stuck:
        if (!spells.stuckFrom)
            spells.stuckFrom = column;
        break;
    case Word::Unstuck:
        if (spells.stuckFrom)
            mark(spells.stuckFrom, column, &Column::stuck);
        spells.stuckFrom.reset();
        break;
    default:
        break;
    }
}

void PlotPicture::take(const linelog::Item &item)
{
    const auto *exchange = std::get_if<linelog::Exchange>(&item);
    if (exchange == nullptr) {
        const linelog::OutsideLine &outside = std::get<linelog::OutsideLine>(item);
        takeLine(outside.line, outside.sequence);
        return;
    }
    // The exchange's lines go first, as they may open or close spells even when its first line has
    // no place on the axis and the exchange itself is not counted.
    for (const linelog::LogLine &line : exchange->lines)
        takeLine(line, exchange->sequence);
    const std::optional<std::int64_t> at = m_axis.position(exchange->first);
    if (!at)
        return;
    ++m_exchanges;
    Column &column = m_columns[static_cast<std::size_t>(columnOf(*at))];
    // Several exchanges can share a column, so the flags are only ever set: a clean exchange must
    // not hide the fault of an earlier one.
    if (exchange->missing > 0)
        column.missing = true;
    if (exchange->stale > 0)
        column.stale = true;
    if (isCrop(exchange->kind))
        column.crop = true;
    const std::optional<int> sample = exchange->lastBurstValue();
    // No value and a negative value both mean no answer. Returning here keeps a -1 out of the
    // column's range and out of the value axis.
    if (!sample || *sample < 0) {
        column.noAnswer = true;
        return;
    }
    // column.sample tells whether lowest and highest hold anything yet, so it is set after both
    // are worked out. Samples 250, 247 and 252 in one column leave lowest 247, highest 252 and
    // last 252.
    column.lowest = column.sample ? std::min(column.lowest, *sample) : *sample;
    column.highest = column.sample ? std::max(column.highest, *sample) : *sample;
    column.last = *sample;
    column.sample = true;
    m_lowestSample = m_anySample ? std::min(m_lowestSample, *sample) : *sample;
    m_highestSample = m_anySample ? std::max(m_highestSample, *sample) : *sample;
    m_anySample = true;
}

void PlotPicture::finish()
{
    // A line lost or stuck when the log ends is so up to its end: that of its run, the last
    // run's up to the picture's end.
    const int last = static_cast<int>(m_columns.size()) - 1;
    for (std::uint32_t sequence = 0; sequence < m_spells.size(); ++sequence) {
        Spells &spells = m_spells[sequence];
        // If run 0 is lost from column 100 and its last line is at 300, its band ends at 300; in
        // the last run the band goes on to the last column. m_lastSequence is the run of the line
        // placed last, not the highest number.
        const int end = sequence == m_lastSequence ? last : spells.lastColumn;
        if (spells.lostFrom)
            mark(spells.lostFrom, end, &Column::lost);
        if (spells.stuckFrom)
            mark(spells.stuckFrom, end, &Column::stuck);
        // With the spells cleared, calling finish() again marks nothing more.
        spells.lostFrom.reset();
        spells.stuckFrom.reset();
    }
}

QString PlotPicture::axisText(std::int64_t at, bool withDate) const
{
    // Here at is in microseconds; a span under 10 seconds gets one decimal.
    if (!m_axis.clockAxis())
        return QString::number(static_cast<double>(at) / 1e6, 'f', m_axis.highest() - m_axis.lowest() < 10000000 ? 1 : 0)
               + QStringLiteral(" s");
    // "2026-12-19T10:32:00.123+01:00": the date and time of day, in the recording machine's offset.
    std::string text = linelog::formatWallClock(linelog::WallClock{at, m_axis.offsetMinutes()});
    // The cuts below count characters of the fixed layout shown above: the date is 0 to 9, the T
    // is 10 and the time starts at 11. This one gives "2026-12-19 10:32:00".
    if (withDate) {
        text[10] = ' ';
        return QString::fromStdString(text.substr(0, 19));
    }
    // As fine as the span needs: milliseconds for a few seconds, the date for several days.
    const std::int64_t span = m_axis.highest() - m_axis.lowest();
    // Spans are in milliseconds here. Under 10 seconds gives "10:32:00.123", over two days "12-19
    // 10:32", and anything between "10:32:00".
    if (span < 10000)
        return QString::fromStdString(text.substr(11, 12));
    if (span > 2 * 86400000LL) {
        text[10] = ' ';
        return QString::fromStdString(text.substr(5, 11));
    }
    return QString::fromStdString(text.substr(11, 8));
}

namespace {

enum class KeyShape { Line, BrokenLine, Missing, Stale, Crop, Band };

struct LegendKey {
    KeyShape shape;
    QColor colour;
    const char *text;
};

// Keys are laid out in this order, and a new shape needs its case in paintLegend(). The texts are
// read as Latin-1. The band colours have twice the opacity used on the plot.
const LegendKey kLegend[] = {
    {KeyShape::Line, kSampleColour, "right readout (the sample)"},
    {KeyShape::BrokenLine, kSampleColour, "break: an exchange got no answer (-1.000 shown)"},
    {KeyShape::Crop, kCropColour, "crop command"},
    {KeyShape::Missing, kMissingColour, "missing bytes"},
    {KeyShape::Stale, kStaleColour, "stale bytes"},
    {KeyShape::Band, QColor(200, 30, 30, 90), "line lost"},
    {KeyShape::Band, QColor(230, 180, 0, 120), "output stuck"},
};

constexpr int kKeySymbol = 22;  // the symbol's width, before its text
constexpr int kKeyGap = 16;

// Measuring and painting both go through this font, so that their rows break alike. Bold has to be
// switched off because paint() has set the title's font by the time the legend is drawn.
QFont legendFont(QFont font)
{
    font.setBold(false);
    font.setPixelSize(12);
    return font;
}

} // namespace

// Later steps cover earlier ones: bands, grid, axes, title and legend, marks, and the samples on
// top.
void PlotPicture::paint(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRect(0, 0, m_width, m_height), Qt::white);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);

    const int plotWidth = static_cast<int>(m_columns.size());
    // A picture too small for the legend and the readings both keeps the readings.
    const int legend = legendHeight(QFontMetrics(legendFont(font), painter.device())) + 6;
    // At a height of 200 the limit is 66 pixels: one legend row takes 28 + 18 + 6 = 52 and stays,
    // two rows take 70 and the legend is left out.
    const bool withLegend = kTitleHeight + legend <= m_height / 3;
    const int top = kTitleHeight + (withLegend ? legend : 0);
    const int plotHeight = std::max(1, m_height - top - m_bottom);
    const QRect area(m_left, top, plotWidth, plotHeight);

    // Without samples the band 245 to 260 gets a pad of 1 and is cut to 244 to 255. Samples from
    // 100 to 250 give 100 to 260, a pad of 16, and an axis from 84 to 255.
    int low = m_anySample ? std::min(m_lowestSample, kBandLow) : kBandLow;
    int high = m_anySample ? std::max(m_highestSample, kBandHigh) : kBandHigh;
    const int pad = std::max(1, (high - low) / 10);
    low = std::max(0, low - pad);
    high = std::min(255, high + pad);
    if (high <= low)
        high = low + 1;
    // low falls on the area's bottom row and high on its top row, hence plotHeight - 1. The
    // division needs high above low.
    auto yOf = [&](double value) {
        return area.bottom() - (value - low) / double(high - low) * (plotHeight - 1);
    };

    // Lost and stuck spans behind everything.
    for (int x = 0; x < plotWidth; ++x) {
        const Column &column = m_columns[static_cast<std::size_t>(x)];
        if (column.lost)
            painter.fillRect(QRectF(area.left() + x, area.top(), 1, plotHeight), kLostColour);
        if (column.stuck)
            painter.fillRect(QRectF(area.left() + x, area.top(), 1, plotHeight), kStuckColour);
    }

    // Grid and value axis: whole samples, at a round step.
    const int mostValueTicks = std::clamp(plotHeight / 28, 2, 10);
    for (int value : roundValueTicks(low, high, mostValueTicks)) {
        const double y = yOf(value);
        painter.setPen(QPen(kGridColour, 1));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, y - 9, m_left - 6, 18), Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    }

    // Time axis: ticks at round times of the recording machine's clock (or the log's seconds).
    painter.setPen(Qt::black);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    if (!m_axis.empty()) {
        const bool clock = m_axis.clockAxis();
        // These are times and hide the sample bounds of the same name; yOf keeps using the outer
        // pair.
        const std::int64_t low = m_axis.lowest();
        const std::int64_t high = m_axis.highest();
        // The offset in milliseconds, 3600000 for UTC+01:00, lets ticks fall on round local times
        // although the axis counts in UTC.
        const std::int64_t shift = clock ? static_cast<std::int64_t>(m_axis.offsetMinutes()) * 60000 : 0;
        const int labelWidth = clock ? 96 : 90;
        const TimeTicks ticks = roundTimeTicks(low, high, clock ? 1000 : 1000000, shift,
                                               std::max(2, plotWidth / labelWidth));
        for (std::int64_t at : ticks.at) {
            // The same mapping as columnOf(), unrounded, with a single instant again in the
            // middle, so ticks and samples line up.
            const double x = high > low ? area.left() + double(at - low) / double(high - low) * (plotWidth - 1)
                                        : area.left() + (plotWidth - 1) / 2.0;
            painter.setPen(QPen(kGridColour, 1));
            painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
            painter.setPen(Qt::black);
            painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 5));
            const std::string text = clock ? clockTickText(at, m_axis.offsetMinutes(), ticks.step)
                                           : secondsTickText(at, ticks.step);
            painter.drawText(QRectF(x - labelWidth / 2.0, area.bottom() + 6, labelWidth, 18),
                             Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(text));
        }
    }
    // The sign is written apart from the digits, since -30 / 60 is 0 and would lose it: -30
    // minutes reads UTC-00:30.
    QString timeTitle = m_axis.clockAxis()
                            ? QStringLiteral("clock time (UTC%1%2:%3)")
                                  .arg(m_axis.offsetMinutes() < 0 ? '-' : '+')
                                  .arg(std::abs(m_axis.offsetMinutes()) / 60, 2, 10, QLatin1Char('0'))
                                  .arg(std::abs(m_axis.offsetMinutes()) % 60, 2, 10, QLatin1Char('0'))
                            : QStringLiteral("seconds of the log (no clock time in it)");
    if (!m_axis.empty() && m_axis.clockAxis())
        timeTitle += QStringLiteral(", from ") + axisText(m_axis.lowest(), true) + QStringLiteral(" to ")
                     + axisText(m_axis.highest(), true);
    painter.drawText(QRectF(area.left(), m_height - 24, plotWidth, 20), Qt::AlignHCenter | Qt::AlignVCenter, timeTitle);
    // The value axis title is drawn around the origin of a turned coordinate system, where the
    // plot's height becomes the text's width. Without the restore, all that follows would be
    // turned too.
    painter.save();
    painter.translate(14, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plotHeight / 2.0, -10, plotHeight, 20), Qt::AlignCenter,
                     QStringLiteral("right readout (the sample)"));
    painter.restore();

    // Title and legend.
    font.setBold(true);
    font.setPixelSize(15);
    painter.setFont(font);
    painter.drawText(QRectF(m_left, 4, plotWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     m_exchanges == 0 ? QStringLiteral("No exchange in the log")
                                      : QStringLiteral("The right readout at the end of each exchange (%1 exchanges)")
                                            .arg(m_exchanges));
    if (withLegend)
        paintLegend(painter, kTitleHeight);

    // Faults as marks along the bottom, missing below stale; crop commands from the top.
    for (int x = 0; x < plotWidth; ++x) {
        const Column &column = m_columns[static_cast<std::size_t>(x)];
        const double px = area.left() + x + 0.5;
        if (column.missing)
            drawMissingMark(painter, QPointF(px, area.bottom() - 1));
        // The triangle reaches 9 pixels above the area's bottom; the square starts at 11, so both
        // stay visible in one column.
        if (column.stale)
            drawStaleMark(painter, QPointF(px, area.bottom() - 11));
        if (column.crop)
            drawCropMark(painter, QPointF(px, area.top() + 1));
    }
    painter.setBrush(Qt::NoBrush);

    // The samples: each column's range, joined to the next column that has one, unless an
    // exchange between them showed no answer (the line breaks there rather than suggest a
    // reading nobody saw); a few samples far apart are dots too, so that a short log is seen.
    painter.setPen(QPen(kSampleColour, 1.5));
    // Fewer than one exchange to four columns: with 1112 columns, dots are drawn up to 277
    // exchanges.
    const bool sparse = m_exchanges * 4 < static_cast<std::uint64_t>(plotWidth);
    std::optional<QPointF> previous;
    for (int x = 0; x < plotWidth; ++x) {
        const Column &column = m_columns[static_cast<std::size_t>(x)];
        if (!column.sample) {
            // A column where nothing happened leaves previous alone, so the line spans it; one
            // without an answer breaks the line.
            if (column.noAnswer)
                previous.reset();
            continue;
        }
        const double px = area.left() + x + 0.5;
        // The upright stroke shows the column's whole range, while the line to the neighbours runs
        // through the last value, so a brief dip is seen even when the column ended normally.
        if (column.lowest != column.highest)
            painter.drawLine(QPointF(px, yOf(column.lowest)), QPointF(px, yOf(column.highest)));
        const QPointF point(px, yOf(column.last));
        if (previous)
            painter.drawLine(*previous, point);
        if (sparse) {
            painter.setBrush(kSampleColour);
            painter.drawEllipse(point, 2.5, 2.5);
            painter.setBrush(Qt::NoBrush);
        }
        previous = point;
        if (column.noAnswer)
            previous.reset();  // an exchange after this one's sample showed no answer
    }
}

// Has to break rows exactly as paintLegend() does: paint() sets the plot's top by this height, and
// a row more would run into the plot.
int PlotPicture::legendHeight(const QFontMetrics &metrics) const
{
    // The legend's keys in rows, as many to a row as the picture's width holds.
    const int width = m_width;
    int rows = 1;
    int x = m_left;
    for (const LegendKey &key : kLegend) {
        const int keyWidth = kKeySymbol + metrics.horizontalAdvance(QString::fromLatin1(key.text)) + kKeyGap;
        // In a picture 1200 wide the limit is 1176, so a key 200 wide starting at 1000 moves to
        // the next row. The first key of a row stays even when too wide, which avoids an empty
        // row.
        if (x > m_left && x + keyWidth > width - m_right) {
            ++rows;
            x = m_left;
        }
        x += keyWidth;
    }
    return rows * kLegendRow;
}

void PlotPicture::paintLegend(QPainter &painter, int top) const
{
    painter.setFont(legendFont(painter.font()));
    const QFontMetrics metrics = painter.fontMetrics();
    int x = m_left;
    int y = top;
    for (const LegendKey &key : kLegend) {
        const QString text = QString::fromLatin1(key.text);
        const int keyWidth = kKeySymbol + metrics.horizontalAdvance(text) + kKeyGap;
        if (x > m_left && x + keyWidth > m_width - m_right) {
            x = m_left;
            y += kLegendRow;
        }
        const double middle = y + kLegendRow / 2.0;
        // The marks come from the functions the plot uses, so a change to a mark's shape shows in
        // the legend too.
        switch (key.shape) {
        case KeyShape::Line:
            painter.setPen(QPen(key.colour, 1.5));
            painter.drawLine(QPointF(x, middle), QPointF(x + 16, middle));
            break;
        case KeyShape::BrokenLine:
            painter.setPen(QPen(key.colour, 1.5));
            painter.drawLine(QPointF(x, middle + 3), QPointF(x + 5, middle - 2));
            painter.drawLine(QPointF(x + 11, middle + 1), QPointF(x + 16, middle - 3));
            break;
        case KeyShape::Missing:
            drawMissingMark(painter, QPointF(x + 8, middle + 4));
            break;
        case KeyShape::Stale:
            drawStaleMark(painter, QPointF(x + 8, middle + 4));
            break;
        case KeyShape::Crop:
            drawCropMark(painter, QPointF(x + 8, middle - 4));
            break;
        case KeyShape::Band:
            painter.fillRect(QRectF(x, middle - 6, 16, 12), key.colour);
            break;
        }
        // The mark functions leave a filled brush and no pen behind, and without a pen the text
        // would not be drawn.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x + kKeySymbol, y, keyWidth, kLegendRow), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += keyWidth;
    }
}
