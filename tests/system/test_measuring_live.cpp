// Measuring on a live line: the bytes the device receives for Start, Auto and the crop buttons,
// and what the operator then sees in the readouts and the trace area.
#include "LiveRig.h"
#include "ScopedEnv.h"
#include "TestFiles.h"
#include "TraceArea.h"

#include <QRegularExpression>

#include <QTimer>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The device's log split into Start cycles; fails the test when anything else is in it or two
// cycles interleave.
struct Cycle {
    Clock::time_point firstByte;
    Clock::time_point burstByte;
};

bool splitIntoCycles(const std::vector<devsim::ReceivedByte> &log, std::vector<Cycle> &cycles)
{
    const std::vector<uint8_t> one = startCycleBytes();
    std::size_t i = 0;
    for (; i + one.size() <= log.size(); i += one.size()) {
        for (std::size_t k = 0; k < one.size(); ++k) {
            if (log[i + k].value != one[k])
                return false;
        }
        cycles.push_back({log[i].at, log[i + one.size() - 1].at});
    }
    return i == log.size();
}

long long msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

bool isWhite(QRgb p) { return p == qRgb(255, 255, 255); }
bool isGreen(QRgb p) { return p == qRgb(0, 255, 0); }

} // namespace

class MeasuringLiveTest : public QObject {
    Q_OBJECT

private slots:
    void startSendsOneWholeCycle();
    void cropButtons_data();
    void cropButtons();
    void traceShowsTheBurstOnTheGrid();
    void autoRepeatsWholeCycles();
    void aLongCycleIsFollowedByOneCycleNotACatchUp();
    void closingWithPollingOnEndsTheTraffic();
};

void MeasuringLiveTest::startSendsOneWholeCycle()
{
    // The pause between the wake-up bytes, from the line log: each call's line carries the time
    // the call began, which a busy machine can only make later, never earlier. (The device's
    // own stamps are taken when its thread gets to the bytes, and load can delay the first.)
    QTemporaryDir folder;
    const QString tracePath = folder.filePath(QStringLiteral("line.log"));
    ScopedEnv trace("ELEXS_TRACE", tracePath.toLocal8Bit());
    LiveRig rig;
    Velorin &w = rig.start();
    rig.com4->useConstant(127);

    rig.click(w.startButton());
    QCOMPARE(receivedOnce(*rig.com4, kStartCycleByteCount), startCycleBytes());
    QList<double> wakeUps;
    for (const QString &line : fileLines(tracePath)) {
        if (line.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+ SENDBYTE 1$"))))
            wakeUps << line.section(QLatin1Char(' '), 0, 0).toDouble();
    }
    QCOMPARE(wakeUps.size(), 2);
    QVERIFY2(wakeUps[1] - wakeUps[0] >= 0.2 - 1e-6, // the stamps are cut to microseconds
             qPrintable(QStringLiteral("the wake-up bytes went out %1 s apart").arg(wakeUps[1] - wakeUps[0])));
    QCOMPARE(w.leftReadout()->text(), QStringLiteral("254.000"));
    QCOMPARE(w.rightReadout()->text(), QStringLiteral("127.000"));
    QVERIFY(!w.pollTimer()->isActive());
}

void MeasuringLiveTest::cropButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    QTest::newRow("barley") << "Command3" << int(CROP_BARLEY);
    QTest::newRow("wheat") << "Command4" << int(CROP_WHEAT);
    QTest::newRow("rye") << "Command5" << int(CROP_RYE);
    QTest::newRow("oats") << "Command6" << int(CROP_OATS);
    QTest::newRow("pea") << "Command7" << int(CROP_PEA);
}

void MeasuringLiveTest::cropButtons()
{
    QFETCH(QString, button);
    QFETCH(int, code);
    LiveRig rig;
    Velorin &w = rig.start();
    rig.com4->useValues({250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});

    rig.click(w.findChild<QPushButton *>(button));
    const std::vector<uint8_t> expected = cropCommandBytes(CropCode(code));
    std::vector<uint8_t> values = receivedOnce(*rig.com4, expected.size());
    values.resize(expected.size());
    QCOMPARE(values, expected);
    QVERIFY(w.pollTimer()->isActive());
    QCOMPARE(w.leftReadout()->text(), QStringLiteral("26.000"));
    QCOMPARE(w.rightReadout()->text(), QStringLiteral("13.000"));
}

void MeasuringLiveTest::traceShowsTheBurstOnTheGrid()
{
    LiveRig rig;
    Velorin &w = rig.start();
    // A first cycle at another height: nothing of it may remain after the second.
    rig.com4->useConstant(248);
    rig.click(w.startButton());
    rig.com4->useConstant(255);
    rig.click(w.startButton());
    w.Picture1->repaint();

    const QImage image = w.Picture1->drawing();
    const int width = image.width();
    const int height = image.height();
    const QRgb ink = w.Picture1->palette().color(QPalette::ButtonText).rgb();
    const int gridRow = qRound(10.0 * height / 15.0);   // y = 10, the coarse line
    const int traceRow = qRound(5.0 * height / 15.0);   // 260 - 255 = 5, a third down
    const int traceStart = qCeil(1.0 * width / TraceArea::kLogicalWidth); // x = 1

    for (int y = 0; y < height; ++y) {
        if (qAbs(y - gridRow) > 1)
            QVERIFY2(isGreen(image.pixel(0, y)), qPrintable(QStringLiteral("left edge at row %1").arg(y)));
    }
    for (int x = 1; x < width; ++x) {
        bool gridSeen = false, traceSeen = false;
        for (int y = 0; y < height; ++y) {
            const QRgb p = image.pixel(x, y);
            if (isWhite(p))
                continue;
            QCOMPARE(p, ink);
            if (qAbs(y - gridRow) <= 1)
                gridSeen = true;
            else if (qAbs(y - traceRow) <= 1 && x >= traceStart - 1)
                traceSeen = true;
            else
                QFAIL(qPrintable(QStringLiteral("stray mark at (%1, %2)").arg(x).arg(y)));
        }
        QVERIFY2(gridSeen, qPrintable(QStringLiteral("grid line missing at column %1").arg(x)));
        if (x > traceStart)
            QVERIFY2(traceSeen, qPrintable(QStringLiteral("trace missing at column %1").arg(x)));
    }
}

void MeasuringLiveTest::autoRepeatsWholeCycles()
{
    LiveRig rig;
    Velorin &w = rig.start();
    rig.click(w.autoButton());
    rig.click(w.autoButton());
    QVERIFY(w.pollTimer()->isActive());
    QTest::qWait(100);
    QVERIFY2(rig.com4->received().empty(), "Auto itself sent something");

    QTest::qWait(1700);
    std::vector<Cycle> cycles;
    QVERIFY2(splitIntoCycles(rig.com4->received(), cycles), "the line carried more than whole Start cycles");
    QVERIFY2(cycles.size() >= 2, qPrintable(QString::number(cycles.size())));
}

void MeasuringLiveTest::aLongCycleIsFollowedByOneCycleNotACatchUp()
{
    LiveRig rig;
    Velorin &w = rig.start();
    // The first cycle runs for well over two periods of the timer; the device then answers at
    // once, so whether missed ticks are made up shows in the gaps between the cycles after it.
    rig.com4->setAnswerDelay(50ms);
    std::atomic<bool> stop{false};
    std::thread speedUp([&] {
        while (!stop && !rig.com4->waitForReceived(20, 20ms)) {}
        rig.com4->setAnswerDelay(0ms);
    });

    rig.click(w.autoButton());
    QTest::qWait(3200);
    stop = true;
    speedUp.join();

    std::vector<Cycle> cycles;
    QVERIFY2(splitIntoCycles(rig.com4->received(), cycles), "two cycles interleaved on the line");
    QVERIFY2(cycles.size() >= 4, qPrintable(QString::number(cycles.size())));
    QVERIFY2(msBetween(cycles[0].firstByte, cycles[0].burstByte) > 1000, "the first cycle was not long");
    // A tick fell due during the long cycle: one cycle follows at once...
    QVERIFY2(msBetween(cycles[0].burstByte, cycles[1].firstByte) < 150,
             qPrintable(QString::number(msBetween(cycles[0].burstByte, cycles[1].firstByte))));
    // ...and then the timer's own period again, not a second make-up cycle.
    QVERIFY2(msBetween(cycles[1].burstByte, cycles[2].firstByte) > 150,
             qPrintable(QString::number(msBetween(cycles[1].burstByte, cycles[2].firstByte))));
}

void MeasuringLiveTest::closingWithPollingOnEndsTheTraffic()
{
    LiveRig rig;
    Velorin &w = rig.start();
    rig.click(w.autoButton());
    QTRY_VERIFY_WITH_TIMEOUT(rig.com4->received().size() >= kStartCycleByteCount, 3000);
    w.close();
    QVERIFY(rig.com4->waitForSlaveOpen(false, 2s));
    const std::size_t count = rig.com4->received().size();
    QTest::qWait(1200);
    QCOMPARE(rig.com4->received().size(), count);
    QVERIFY(!w.pollTimer()->isActive());
}

QTEST_MAIN(MeasuringLiveTest)
#include "test_measuring_live.moc"
