// Choosing the port on a live line: what each device sees of the program's opens and closes,
// with the line settings it is given.
#include "LiveRig.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace std::chrono_literals;

class PortSelectionLiveTest : public QObject {
    Q_OBJECT

private slots:
    void startUpOpensCom4WithTwoStopBits();
    void startUpFallsBackToCom3();
    void noDeviceAtAllLeavesTheWindowUsable();
    void checkingCom3MovesTheLineWithOneStopBit();
    void checkingTheOpenPortReopensIt();
    void closingTheWindowReleasesThePort();
};

void PortSelectionLiveTest::startUpOpensCom4WithTwoStopBits()
{
    LiveRig rig(true, false);
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    const auto settings = rig.com4->lineSettings();
    QVERIFY(settings.has_value());
    QCOMPARE(settings->baud, 38400ul);
    QCOMPARE(settings->stopBits, 2);
    QCOMPARE(settings->dataBits, 8);
    QCOMPARE(settings->parity, 'N');
    QCOMPARE(rig.messages, QStringList());
    QCOMPARE(w.checkState(ComBox::Com4), Qt::Checked);
    QCOMPARE(w.checkState(ComBox::Com3), Qt::Unchecked);
}

void PortSelectionLiveTest::startUpFallsBackToCom3()
{
    LiveRig rig(false, true);
    Velorin &w = rig.start();
    QCOMPARE(rig.messages, QStringList());
    QCOMPARE(w.checkState(ComBox::Com4), Qt::Unchecked);
    QCOMPARE(w.checkState(ComBox::Com3), Qt::PartiallyChecked);
    QCOMPARE(rig.com3->lineSettings()->stopBits, 2);

    rig.click(w.startButton());
    QCOMPARE(receivedOnce(*rig.com3, kStartCycleByteCount), startCycleBytes());
}

void PortSelectionLiveTest::noDeviceAtAllLeavesTheWindowUsable()
{
    LiveRig rig(false, false);
    Velorin &w = rig.start();
    QCOMPARE(rig.messages, QStringList{"COM Interface Error"});
    QCOMPARE(w.checkState(ComBox::Com4), Qt::Unchecked);
    QCOMPARE(w.checkState(ComBox::Com3), Qt::PartiallyChecked);

    // With no port open every handling still runs to its end, promptly.
    QElapsedTimer clock;
    clock.start();
    for (QPushButton *button :
         {w.startButton(), w.autoButton(), w.cropButton(CROP_BARLEY), w.cropButton(CROP_PEA)})
        rig.click(button);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(w.rightReadout()->text(), QStringLiteral("-1.000"));
    QCOMPARE(rig.messages.size(), 1);
}

void PortSelectionLiveTest::checkingCom3MovesTheLineWithOneStopBit()
{
    LiveRig rig(true, true);
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));

    rig.click(w.com3Box());
    QVERIFY(rig.com4->waitForSlaveOpen(false, 2s));
    QVERIFY(rig.com3->waitForSlaveOpen(true, 2s));
    QCOMPARE(rig.com3->lineSettings()->stopBits, 1);
    QCOMPARE(w.checkState(ComBox::Com4), Qt::Unchecked);
    QCOMPARE(w.checkState(ComBox::Com3), Qt::Checked);
    QCOMPARE(rig.messages, QStringList());

    rig.click(w.cropButton(CROP_BARLEY));
    QCOMPARE(receivedOnce(*rig.com3, kCropCommandByteCount), cropCommandBytes(CROP_BARLEY));
    QVERIFY(rig.com4->receivedValues().empty());
}

void PortSelectionLiveTest::checkingTheOpenPortReopensIt()
{
    LiveRig rig(true, false);
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));

    rig.click(w.com4Box());  // unchecking changes nothing on the line
    QCOMPARE(w.checkState(ComBox::Com4), Qt::Unchecked);
    QTest::qWait(50);
    QCOMPARE(rig.com4->slaveCloseCount(), 0);

    // Closed and opened again at once, too quickly for the device to notice the gap; the new
    // frame shows it was opened anew.
    rig.click(w.com4Box());
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    QCOMPARE(rig.com4->lineSettings()->stopBits, 1);
    QCOMPARE(w.checkState(ComBox::Com4), Qt::Checked);
    QCOMPARE(rig.messages, QStringList());
}

void PortSelectionLiveTest::closingTheWindowReleasesThePort()
{
    LiveRig rig(true, false);
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    w.close();
    QVERIFY(rig.com4->waitForSlaveOpen(false, 2s));

    // Released means the lock is gone too: another program may take the port now.
    const int fd = ::open(rig.com4->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const int locked = ::flock(fd, LOCK_EX | LOCK_NB);
    ::close(fd);
    QCOMPARE(locked, 0);
}

QTEST_MAIN(PortSelectionLiveTest)
#include "test_port_selection_live.moc"
