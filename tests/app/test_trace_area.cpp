// The trace area by its pixels: where logical coordinates land on the inside, what is cut off,
// which colour a line takes, and that a repaint keeps the drawing.
#include "TraceArea.h"

#include <QtTest>

#include <algorithm>
#include <memory>

class TraceAreaTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void lines_data();
    void lines();
    void lineColours();
    void drawingSurvivesRepaint();
    void clearMakesItWhite();

private:
    std::unique_ptr<TraceArea> m_area;
};

namespace {

const QColor kWhite(Qt::white);

// What the operator sees on the inside: the widget painted as the window system has it painted.
QImage shownInside(TraceArea &area)
{
    return area.grab().toImage().copy(area.insideRect()).convertToFormat(QImage::Format_RGB32);
}

QList<QPoint> markedPixels(const QImage &image)
{
    QList<QPoint> marked;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != kWhite)
                marked << QPoint(x, y);
    return marked;
}

} // namespace

void TraceAreaTest::init()
{
    // As large as Picture1 on the window: 73 x 265 with a 2-pixel frame, 69 x 261 inside.
    m_area = std::make_unique<TraceArea>();
    m_area->setFixedSize(73, 265);
    QCOMPARE(m_area->insideRect(), QRect(2, 2, 69, 261));
}

void TraceAreaTest::lines_data()
{
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<QString>("marks");  // "left column", "row 174", "none", "point"

    const float right = TraceArea::kLogicalWidth;
    QTest::newRow("down the left edge") << QLineF(0, 0, 0, 15) << "left column";
    QTest::newRow("up the left edge") << QLineF(0, 15, 0, 0) << "left column";
    QTest::newRow("across two thirds down") << QLineF(0, 10, right, 10) << "row 174";
    QTest::newRow("across, from far right") << QLineF(500, 10, 0, 10) << "row 174";
    QTest::newRow("across, huge end") << QLineF(0, 10, 1e7, 10) << "row 174";
    QTest::newRow("grid line along the left, from far below") << QLineF(0, 260, 0, 0) << "left column";
    QTest::newRow("both ends right of the area") << QLineF(16, 0, 20, 15) << "none";
    QTest::newRow("both ends just right of the area") << QLineF(15.3, 1, 100, 14) << "none";
    QTest::newRow("grid line at x 25") << QLineF(25, 260, 25, 0) << "none";
    QTest::newRow("both ends above the area") << QLineF(0, -1, 15, -5) << "none";
    QTest::newRow("both ends below the area") << QLineF(1, 100, 14, 160) << "none";
    QTest::newRow("far off, crossing nothing") << QLineF(-1e6, -1e6, 1e6, -5e5) << "none";
    QTest::newRow("trace point inside") << QLineF(3, 10, 3, 10) << "point";
}

void TraceAreaTest::lines()
{
    QFETCH(QLineF, line);
    QFETCH(QString, marks);

    m_area->drawLine(float(line.x1()), float(line.y1()), float(line.x2()), float(line.y2()));
    const QImage shown = shownInside(*m_area);
    const QList<QPoint> marked = markedPixels(shown);
    const QColor foreground = m_area->palette().color(QPalette::ButtonText);

    QList<QPoint> expected;
    if (marks == QLatin1String("left column")) {
        for (int y = 0; y < 261; ++y)
            expected << QPoint(0, y);
    } else if (marks == QLatin1String("row 174")) {
        // y = 10 of 15 on an inside 261 pixels high.
        for (int x = 0; x < 69; ++x)
            expected << QPoint(x, 174);
    } else if (marks == QLatin1String("point")) {
        // (3, 10): 3 * 69 / 15.23941 = 13.58 to the right, so the nearest pixel 14; 174 down.
        expected << QPoint(14, 174);
    }
    // Sorted the way markedPixels walks: row by row.
    std::sort(expected.begin(), expected.end(), [](QPoint a, QPoint b) {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    QCOMPARE(marked, expected);
    for (const QPoint p : marked)
        QCOMPARE(shown.pixelColor(p), foreground);
}

void TraceAreaTest::lineColours()
{
    // The foreground is the palette's button text, whatever the colour scheme makes it.
    QPalette palette = m_area->palette();
    palette.setColor(QPalette::ButtonText, QColor(10, 20, 200));
    m_area->setPalette(palette);

    m_area->drawLine(0, 10, TraceArea::kLogicalWidth, 10, TraceColour{0, 255, 0});
    m_area->drawLine(0, 0, 0, 15);
    const QImage shown = shownInside(*m_area);
    QCOMPARE(shown.pixelColor(30, 174), QColor(0, 255, 0));
    QCOMPARE(shown.pixelColor(0, 50), QColor(10, 20, 200));
    // The later line lies over the earlier one where they cross.
    QCOMPARE(shown.pixelColor(0, 174), QColor(10, 20, 200));
    QCOMPARE(shown.pixelColor(30, 173), kWhite);
    QCOMPARE(shown.pixelColor(1, 50), kWhite);
}

void TraceAreaTest::drawingSurvivesRepaint()
{
    m_area->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
    m_area->drawLine(0, 10, TraceArea::kLogicalWidth, 10);
    m_area->drawLine(2, 3, 9, 12, TraceColour{255, 0, 0});
    const QImage before = shownInside(*m_area);
    QVERIFY(markedPixels(before).size() > 69);

    m_area->repaint();
    m_area->hide();
    m_area->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
    QCOMPARE(shownInside(*m_area), before);
}

void TraceAreaTest::clearMakesItWhite()
{
    m_area->drawLine(0, 0, 0, 15);
    m_area->drawLine(0, 10, TraceArea::kLogicalWidth, 10, TraceColour{0, 255, 0});
    m_area->clear();
    QVERIFY(markedPixels(shownInside(*m_area)).isEmpty());
}

QTEST_MAIN(TraceAreaTest)
#include "test_trace_area.moc"
