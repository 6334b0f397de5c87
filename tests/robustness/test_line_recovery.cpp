// The line faults of the field, as the operator sees them: after a late answer the next cycle
// shows the device's own values; after the cable is pulled and put back while Auto polls, the
// readings return with no click; a far end that takes no bytes does not freeze the window.
#include "LiveRig.h"
#include "RobustnessSupport.h"


using namespace std::chrono_literals;

class LineRecoveryTest : public QObject {
    Q_OBJECT

private slots:
    void cycleAfterALateAnswerShowsTheDevicesValues();
    void readoutsNeverShowAnotherExchangesValue();
    void readingsReturnAfterAReplugWithNoClick();
    void stuckFarEndDoesNotFreezeTheWindow();
};

void LineRecoveryTest::cycleAfterALateAnswerShowsTheDevicesValues()
{
    LiveRig rig;
    // 43 values a cycle, so every cycle that reads exactly the device's samples ends on 242.
    std::vector<uint8_t> values;
    for (int i = 0; i < kStartCycleSampleCount; ++i)
        values.push_back(uint8_t(200 + i));
    rig.com4->useValues(values);
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));

    rig.com4->answerOneStartSampleLate(5, 250ms);
    rig.click(w.startButton());
    waitUntilQuiet(*rig.com4);
    for (int cycle = 0; cycle < 2; ++cycle) {
        rig.click(w.startButton());
        QCOMPARE(w.leftReadout()->text(), QStringLiteral("484.000"));
        QCOMPARE(w.rightReadout()->text(), QStringLiteral("242.000"));
    }
}

// A device that answers every command after 30 ms, polled by Auto: its cycles take longer than
// the timer's 500 ms, so each follows the last at once. One sample comes 250 ms late: the
// readouts show no answer for what it spoiled, then the device's own values again, and never a
// value of another place or cycle.
void LineRecoveryTest::readoutsNeverShowAnotherExchangesValue()
{
    LiveRig rig;
    // 43 distinct values a cycle: every cycle that reads the device's own burst ends on 43.
    std::vector<uint8_t> values;
    for (int i = 1; i <= kStartCycleSampleCount; ++i)
        values.push_back(uint8_t(i));
    rig.com4->useValues(values);
    rig.com4->setAnswerDelay(30ms);
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    QStringList shown; // after each cycle, connected after the window's own handling
    QObject::connect(w.pollTimer(), &QTimer::timeout, &w,
                     [&] { shown << w.leftReadout()->text() + QLatin1Char('/') + w.rightReadout()->text(); });

    rig.click(w.autoButton());
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 1, 5000);
    rig.com4->answerOneStartSampleLate(5, 250ms);
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 5, 15000);
    w.pollTimer()->stop();

    const QString own = QStringLiteral("86.000/43.000");
    const QString none = QStringLiteral("-2.000/-1.000");
    for (const QString &readouts : shown)
        QVERIFY2(readouts == own || readouts == none, qPrintable(shown.join(QStringLiteral(", "))));
    QVERIFY2(shown.contains(none), qPrintable(shown.join(QStringLiteral(", "))));
    QCOMPARE(shown.last(), own);
}

void LineRecoveryTest::readingsReturnAfterAReplugWithNoClick()
{
    LiveRig rig;
    rig.com4->useConstant(250);
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    rig.click(w.autoButton());
    QTRY_COMPARE_WITH_TIMEOUT(w.rightReadout()->text(), QStringLiteral("250.000"), 3000);

    rig.com4->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(w.rightReadout()->text(), QStringLiteral("-1.000"), 3000);
    QTest::qWait(600); // a few cycles on the dead line

    rig.com4->replug();
    rig.com4->useConstant(123);
    QTRY_COMPARE_WITH_TIMEOUT(w.rightReadout()->text(), QStringLiteral("123.000"), 5000);
    QCOMPARE(w.leftReadout()->text(), QStringLiteral("246.000"));
    // Reopened as it was opened at start-up, and nothing asked of the operator.
    QCOMPARE(rig.com4->lineSettings()->stopBits, 2);
    QCOMPARE(w.checkState(ComBox::Com4), Qt::Checked);
    QCOMPARE(rig.messages, QStringList());
}

void LineRecoveryTest::stuckFarEndDoesNotFreezeTheWindow()
{
    LiveRig rig;
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    rig.com4->setReading(false);
    // Fill the line's output until a byte finds no room.
    qint64 held = 0;
    for (int i = 0; i < 200000 && held < 20; ++i)
        held = msTaken([&] { rig.link.sendByte(0); });
    QVERIFY2(held >= 20, "the line never filled up");

    for (QPushButton *pressed : {w.startButton(), w.startButton(), w.cropButton(CROP_RYE)}) {
        const qint64 ms = msTaken([&] { rig.click(pressed); });
        QVERIFY2(ms < 2000, qPrintable(QStringLiteral("%1 held the window %2 ms").arg(pressed->objectName()).arg(ms)));
        QCOMPARE(w.rightReadout()->text(), QStringLiteral("-1.000"));
    }
    QVERIFY(w.pollTimer()->isActive()); // the crop button's click was served
}

QTEST_MAIN(LineRecoveryTest)
#include "test_line_recovery.moc"
