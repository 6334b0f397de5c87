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
    rig.click(w.Command1);
    waitUntilQuiet(*rig.com4);
    for (int cycle = 0; cycle < 2; ++cycle) {
        rig.click(w.Command1);
        QCOMPARE(w.Label1->text(), QStringLiteral("484.000"));
        QCOMPARE(w.Label2->text(), QStringLiteral("242.000"));
    }
}

void LineRecoveryTest::readingsReturnAfterAReplugWithNoClick()
{
    LiveRig rig;
    rig.com4->useConstant(250);
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    rig.click(w.Command2);
    QTRY_COMPARE_WITH_TIMEOUT(w.Label2->text(), QStringLiteral("250.000"), 3000);

    rig.com4->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(w.Label2->text(), QStringLiteral("-1.000"), 3000);
    QTest::qWait(600); // a few cycles on the dead line

    rig.com4->replug();
    rig.com4->useConstant(123);
    QTRY_COMPARE_WITH_TIMEOUT(w.Label2->text(), QStringLiteral("123.000"), 5000);
    QCOMPARE(w.Label1->text(), QStringLiteral("246.000"));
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

    for (QPushButton *pressed : {w.Command1, w.Command1, w.Command5}) {
        const qint64 ms = msTaken([&] { rig.click(pressed); });
        QVERIFY2(ms < 2000, qPrintable(QStringLiteral("%1 held the window %2 ms").arg(pressed->objectName()).arg(ms)));
        QCOMPARE(w.Label2->text(), QStringLiteral("-1.000"));
    }
    QVERIFY(w.Timer1->isActive()); // the crop button's click was served
}

QTEST_MAIN(LineRecoveryTest)
#include "test_line_recovery.moc"
