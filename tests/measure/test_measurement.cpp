// The measuring handlings call by call, against a recording link and a recording window: what
// is drawn and shown between the reads, and what the device is sent. The pixels and the bytes on
// a real line are checked end to end elsewhere; this shows the order the line cannot.
#include "Measurement.h"
#include "RecordingLink.h"

#include <QtTest>

namespace {

// Logs what the handlings do to the window into the link's call list, so one list shows the
// order of drawing, readouts and line traffic.
class RecordingWindow final : public TraceSurface, public Readouts, public PollTimer {
public:
    explicit RecordingWindow(QStringList &log) : m_log(log) {}

    void clear() override { m_log << QStringLiteral("CLEAR"); }
    void drawLine(float x1, float y1, float x2, float y2, std::optional<TraceColour> colour) override
    {
        QString name = QStringLiteral("fg");
        if (colour)
            name = QStringLiteral("rgb(%1,%2,%3)").arg(colour->red).arg(colour->green).arg(colour->blue);
        m_log << QStringLiteral("LINE %1 %2 %3 %4 %5").arg(x1).arg(y1).arg(x2).arg(y2).arg(name);
    }
    void setReadout(Readout which, const QString &text) override
    {
        m_log << (which == Readout::Left ? QStringLiteral("LEFT ") : QStringLiteral("RIGHT ")) + text;
    }
    void enable() override { m_log << QStringLiteral("TIMER ON"); }

private:
    QStringList &m_log;
};

QString line(int x1, int y1, int x2, int y2, const char *colour = "fg")
{
    return QStringLiteral("LINE %1 %2 %3 %4 %5").arg(x1).arg(y1).arg(x2).arg(y2).arg(QLatin1String(colour));
}

QStringList gridLines()
{
    QStringList out;
    for (int i = 0; i <= 20; ++i)
        out << line(25 * i, 260, 25 * i, 0, "rgb(0,255,0)");
    for (int i = 1; i <= 4; ++i)
        out << line(125 * i, 260, 125 * i, 0);
    for (int i = 1; i <= 10; ++i)
        out << line(500, 25 * i + 10, 0, 25 * i + 10, "rgb(0,255,0)");
    for (int i = 0; i <= 2; ++i)
        out << line(500, 125 * i + 10, 0, 125 * i + 10);
    return out;
}

// What RefreshTrace does when the burst brings burst[0..19] for positions 1..20.
QStringList expectedRefresh(const QVector<int> &burst)
{
    QStringList out{QStringLiteral("CLEAR")};
    out << gridLines() << QStringLiteral("SENDBYTE 3");
    for (int i = 1; i <= 20; ++i) {
        const int v = burst[i - 1];
        out << QStringLiteral("READBYTE");
        if (i > 1)
            out << line(i - 1, 260 - burst[i - 2], i, 260 - v);
        out << QStringLiteral("LEFT %1.000").arg(2 * v) << QStringLiteral("RIGHT %1.000").arg(v);
    }
    return out;
}

struct Fixture {
    RecordingLink link;
    RecordingWindow window{link.calls};
    Measurement measurement{link, window, window, window};

    void queue(const QVector<int> &values)
    {
        for (int v : values)
            link.pendingReads.push_back(int16_t(v));
    }
};

QVector<int> ramp(int first, int count)
{
    QVector<int> out;
    for (int i = 0; i < count; ++i)
        out << first + i;
    return out;
}

} // namespace

class MeasurementTest : public QObject {
    Q_OBJECT

private slots:
    void refreshDrawsGridThenBurst();
    void startCycleDrawsEachSegmentFromThisRunOnly();
    void cropCommandSwitchesPollingOnFirst_data();
    void cropCommandSwitchesPollingOnFirst();
    void autoOnlySwitchesPollingOn();
    void samplesKeepTheirSlotsBetweenRuns();
};

void MeasurementTest::refreshDrawsGridThenBurst()
{
    Fixture f;
    const QVector<int> burst = ramp(240, 20);
    f.queue(burst);
    f.measurement.RefreshTrace();
    QCOMPARE(f.link.calls, expectedRefresh(burst));
}

void MeasurementTest::startCycleDrawsEachSegmentFromThisRunOnly()
{
    Fixture f;
    // An earlier run leaves other values in the slots; none of them may be drawn again.
    f.queue(ramp(0, 23) + ramp(0, 20));
    f.measurement.runStartCycle();
    f.link.calls.clear();

    const QVector<int> start = ramp(250, 23);
    const QVector<int> burst = ramp(200, 20);
    f.queue(start + burst);
    f.measurement.runStartCycle();

    QStringList expected{"TIMEINIT", "SENDBYTE 1", "DELAY 200", "SENDBYTE 1"};
    for (int p = 0; p < 23; ++p) {
        expected << QStringLiteral("READBYTE");
        if (p > 0)
            expected << line(p - 1, 270 - start[p - 1], p, 270 - start[p]);
        expected << QStringLiteral("LEFT %1.000").arg(2 * start[p]) << QStringLiteral("SENDBYTE 0");
    }
    expected << expectedRefresh(burst);
    QCOMPARE(f.link.calls, expected);
}

void MeasurementTest::cropCommandSwitchesPollingOnFirst_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("barley") << int(CROP_BARLEY);
    QTest::newRow("pea") << int(CROP_PEA);
}

void MeasurementTest::cropCommandSwitchesPollingOnFirst()
{
    QFETCH(int, code);
    Fixture f;
    f.measurement.runCropCommand(CropCode(code));

    QStringList expected{"TIMER ON"};
    for (int i = 0; i < 23; ++i)
        expected << QStringLiteral("SENDBYTE %1").arg(code);
    // Nothing queued: each read gives the library's "no byte", -1, which is stored and shown.
    expected << expectedRefresh(QVector<int>(20, -1));
    QCOMPARE(f.link.calls, expected);
    QCOMPARE(f.link.calls.last(), QStringLiteral("RIGHT -1.000"));
}

void MeasurementTest::autoOnlySwitchesPollingOn()
{
    Fixture f;
    f.measurement.switchPollingOn();
    f.measurement.switchPollingOn();
    QCOMPARE(f.link.calls, (QStringList{"TIMER ON", "TIMER ON"}));
}

void MeasurementTest::samplesKeepTheirSlotsBetweenRuns()
{
    Fixture f;
    f.queue(ramp(100, 23) + ramp(300, 20));
    f.measurement.runStartCycle();
    f.queue(ramp(500, 20));
    f.measurement.runCropCommand(CROP_RYE);

    const Samples &s = f.measurement.samples();
    QCOMPARE(s[0], 100);   // start exchange only
    QCOMPARE(s[1], 500);   // latest burst
    QCOMPARE(s[20], 519);
    QCOMPARE(s[21], 121);  // start exchange only
    QCOMPARE(s[22], 122);
    QCOMPARE(s[23], 0);    // never stored
    QCOMPARE(s[1000], 0);
}

QTEST_GUILESS_MAIN(MeasurementTest)
#include "test_measurement.moc"
