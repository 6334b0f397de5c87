// The device's cable pulled in the middle of an exchange: the handling ends at once instead of
// waiting on a dead line, so do the ones after it, and once the device is back, checking its COM
// box opens the port again and the readings return.
//
// "At once" is told apart from a silent line by time. On a dead line every read gives -1 at
// once: a Start cycle takes its pause of 200 ms and little more, a crop command next to
// nothing. On a silent line at least one read of each handling waits the full read wait W (the
// first one that finds no byte, or the drain before the next exchange): a Start cycle takes at
// least 200 ms + W, a crop command at least W. With W = 1000 ms here, the bound of
// 200 ms + W / 2 = 700 ms is half a second clear of either.
#include "LiveRig.h"
#include "RobustnessSupport.h"

#include "ScopedEnv.h"

using namespace std::chrono_literals;

namespace {
constexpr int kReadWaitMs = 1000;
constexpr qint64 kPrompt = 200 + kReadWaitMs / 2;
} // namespace

class UnpluggedDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void unplugDuringAnExchange_data();
    void unplugDuringAnExchange();
};

void UnpluggedDeviceTest::unplugDuringAnExchange_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("unplugAfter");
    // The device goes after it has received this many bytes of the handling.
    QTest::newRow("start: between the wake-up bytes") << "Command1" << 1;
    QTest::newRow("start: among the acknowledgements") << "Command1" << 12;
    QTest::newRow("start: at the burst request") << "Command1" << int(kStartCycleByteCount);
    QTest::newRow("crop: among the codes") << "Command5" << 10;
    QTest::newRow("crop: at the burst request") << "Command5" << int(kCropCommandByteCount);
}

void UnpluggedDeviceTest::unplugDuringAnExchange()
{
    QFETCH(QString, button);
    QFETCH(int, unplugAfter);
    ScopedEnv readWait("ELEXS_READ_TIMEOUT_MS", QByteArray::number(kReadWaitMs));
    LiveRig rig;
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    rig.com4->useConstant(250);
    rig.com4->unplugAfter(std::size_t(unplugAfter));
    auto *pressed = w.findChild<QPushButton *>(button);

    const qint64 cut = msTaken([&] { rig.click(pressed); });
    QVERIFY(rig.com4->unplugged());
    QVERIFY2(cut < kPrompt, qPrintable(QStringLiteral("the handling held the window %1 ms").arg(cut)));
    QCOMPARE(w.rightReadout()->text(), QStringLiteral("-1.000"));

    // Later handlings on the dead line end as promptly; the window stays usable.
    for (QPushButton *next : {w.startButton(), w.cropButton(CROP_WHEAT)}) {
        const qint64 ms = msTaken([&] { rig.click(next); });
        QVERIFY2(ms < kPrompt, qPrintable(QStringLiteral("%1 held the window %2 ms").arg(next->objectName()).arg(ms)));
        QCOMPARE(w.leftReadout()->text(), QStringLiteral("-2.000"));
        QCOMPARE(w.rightReadout()->text(), QStringLiteral("-1.000"));
    }
    QCOMPARE(rig.messages, QStringList());

    // Plugged in again: the operator unchecks and checks COM4, which opens the port anew.
    rig.com4->replug();
    rig.com4->clearReceived();
    rig.com4->useConstant(123);
    rig.click(w.com4Box());
    rig.click(w.com4Box());
    QCOMPARE(w.checkState(ComBox::Com4), Qt::Checked);
    QCOMPARE(rig.messages, QStringList());
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    QCOMPARE(rig.com4->lineSettings()->stopBits, 1);

    rig.click(w.startButton());
    QCOMPARE(receivedOnce(*rig.com4, kStartCycleByteCount), startCycleBytes());
    QCOMPARE(w.leftReadout()->text(), QStringLiteral("246.000"));
    QCOMPARE(w.rightReadout()->text(), QStringLiteral("123.000"));
}

QTEST_MAIN(UnpluggedDeviceTest)
#include "test_unplugged_device.moc"
