// Ports the library turns away: one that a second copy of the program already holds, and a
// device path that names no serial device. The program says why on standard error, shows
// "COM Interface Error" and stays usable; the copy that holds the line keeps it untouched.
#include "LiveRig.h"
#include "RobustnessSupport.h"
#include "CapturedStderr.h"

#include <QFile>

using namespace std::chrono_literals;

class RefusedPortTest : public QObject {
    Q_OBJECT

private slots:
    void secondProgramOnTheSamePortIsTurnedAway();
    void pathThatIsNoSerialDeviceIsToldAtOnce();
};

void RefusedPortTest::secondProgramOnTheSamePortIsTurnedAway()
{
    LiveRig rig;
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    rig.com4->useConstant(77);
    const int opens = rig.com4->slaveOpenCount();

    // The real program, with COM4 on the line this window holds and nothing behind COM3.
    ChildProgram second(velorinPath(), {},
                        ChildProgram::velorinEnvironment(QString::fromStdString(rig.com4->devicePath()),
                                                         rig.folderPath(QStringLiteral("COM3"))));
    QVERIFY2(second.launch(), qPrintable(second.errorString()));
    QVERIFY2(second.waitForStderr({QStringLiteral("cannot open COM4"), QStringLiteral("cannot open COM3")}, 30s),
             qPrintable(second.stderrText()));
    const QStringList told = second.stderrText().split(QLatin1Char('\n')).filter(QStringLiteral("cannot open COM4"));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("busy")) && told.first().contains(QStringLiteral("another program")),
             qPrintable(told.first()));
    // Neither port opened, so it now waits on its "COM Interface Error" box: it neither ends
    // nor crashes.
    QTest::qWait(300);
    QVERIFY(second.running());
    second.stop();

    // This window's line never noticed: same open, same frame, whole cycles, right readings.
    QCOMPARE(rig.com4->slaveOpenCount(), opens);
    QVERIFY(rig.com4->slaveOpen());
    QCOMPARE(rig.com4->lineSettings()->stopBits, 2);
    rig.click(w.startButton());
    QCOMPARE(receivedOnce(*rig.com4, kStartCycleByteCount), startCycleBytes());
    QCOMPARE(w.leftReadout()->text(), QStringLiteral("154.000"));
    QCOMPARE(w.rightReadout()->text(), QStringLiteral("77.000"));
    QCOMPARE(rig.messages, QStringList());
}

void RefusedPortTest::pathThatIsNoSerialDeviceIsToldAtOnce()
{
    LiveRig rig(false, false);
    const QString file = rig.folderPath(QStringLiteral("not-a-port"));
    {
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("settings\n");
    }
    qputenv("ELEXS_COM4", file.toLocal8Bit());

    CapturedStderr capture;
    const qint64 startUp = msTaken([&] { rig.start(); });
    const QString told = capture.text();
    QVERIFY2(startUp < 1000, qPrintable(QStringLiteral("start-up took %1 ms").arg(startUp)));
    QCOMPARE(rig.messages, QStringList{QStringLiteral("COM Interface Error")});
    const QStringList com4 = told.split(QLatin1Char('\n')).filter(QStringLiteral("cannot open COM4"));
    QCOMPARE(com4.size(), 1);
    QVERIFY2(com4.first().contains(file) && com4.first().contains(QStringLiteral("not a serial device")),
             qPrintable(com4.first()));

    Velorin &w = *rig.window;
    const qint64 cycle = msTaken([&] { rig.click(w.startButton()); });
    QVERIFY2(cycle < 1000, qPrintable(QStringLiteral("Start took %1 ms").arg(cycle)));
    QCOMPARE(w.rightReadout()->text(), QStringLiteral("-1.000"));
    QCOMPARE(QFile(file).size(), qint64(9));  // the file was not written to
}

QTEST_MAIN(RefusedPortTest)
#include "test_refused_port.moc"
