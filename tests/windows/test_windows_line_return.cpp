// The cable pulled and put back, through the Windows library under Wine: the line is lost
// (LOST in the line log), reads give -1 at once so that a Start cycle stays short, the same COM
// name is tried again, and once the device is back behind it the line is back (BACK) and read
// right, with no OPENCOM from the program. Wine's error codes for the vanished terminal are
// Wine's, not a Windows USB driver's: what this shows is the library's way through a lost line.
#include "WindowsRig.h"

#include <QFile>
#include <QTest>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

class TestWindowsLineReturn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString problem = m_rig.setUp();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Unplugged between cycles, and in the middle of one (after a few bytes of it).
    void unplugAndReplug_data()
    {
        QTest::addColumn<int>("unplugAfterBytes"); // 0: between cycles
        QTest::newRow("between cycles") << 0;
        QTest::newRow("in the middle of the start exchange") << 10;
    }
    void unplugAndReplug()
    {
        QFETCH(int, unplugAfterBytes);
        const QString logName = QStringLiteral("elexs/return-%1.log").arg(unplugAfterBytes);
        const QString log = m_rig.prefix.onDriveC(logName);
        QFile::remove(log);
        const auto device = m_rig.device();
        START_CALLS(calls, m_rig.windowsCalls(roomyReadWait() + ElexsSettings{{QStringLiteral("ELEXS_TRACE"),
                                                                                WinePrefix::windowsPathOnC(logName)}},
                                              &callsProblem));
        CALL(opened, *calls, QStringLiteral("open COM4:38400,N,8,2"));
        QCOMPARE(opened.values, QList<int>{1});
        QVERIFY(device->waitForSlaveOpen(true, 10s));
        CALL(first, *calls, QStringLiteral("cycle"));
        QCOMPARE(first.values, startCycleAnswers(device->sent(), 1));

        if (unplugAfterBytes > 0)
            device->unplugAfter(std::size_t(unplugAfterBytes));
        else
            device->unplug();
        CALL(away, *calls, QStringLiteral("cycle"));
        QVERIFY2(device->unplugged(), "the device was not unplugged");
        QCOMPARE(misread(away.values, startCycleAnswers(device->sent(), 3)), QString());
        CALL(stillAway, *calls, QStringLiteral("cycle"));
        QCOMPARE(stillAway.values, QList<int>(kStartCycleSampleCount, -1));
        // Reads on a lost line give -1 at once: the cycle is little more than its 200 ms pause.
        QVERIFY2(stillAway.ms < 1000.0, qPrintable(QStringLiteral("a cycle on the lost line took %1 ms").arg(stillAway.ms)));

        const int opensBefore = device->slaveOpenCount();
        device->replug();
        // Calls as a polling program makes them, until the library has the port again.
        bool back = false;
        for (int i = 0; i < 100 && !back; ++i) {
            STEP(*calls, QStringLiteral("timeinit"));
            STEP(*calls, QStringLiteral("pause 20"));
            back = device->slaveOpenCount() > opensBefore && device->slaveOpen();
        }
        QVERIFY2(back, "the library did not open the port again within about 2 s of the device's return");
        device->clearSent();
        CALL(again, *calls, QStringLiteral("cycle"));
        const auto sent = device->sent();
        QCOMPARE(again.values.size(), kStartCycleSampleCount);
        QList<int> answers;
        for (const devsim::SentByte &byte : sent)
            answers.append(byte.value);
        QCOMPARE(again.values, answers);
        QVERIFY(!again.values.contains(-1));
        STEP(*calls, QStringLiteral("close"));
        QVERIFY2(calls->quit(), qPrintable(calls->problem()));

        QFile file(log);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log + QStringLiteral(": no line log")));
        const QByteArray text = file.readAll();
        const int lost = text.indexOf(" LOST COM4\n");
        const int backAt = text.indexOf(" BACK COM4\n");
        QVERIFY2(lost > 0, text.right(3000).constData());
        QVERIFY2(backAt > lost, text.right(3000).constData());
    }

    void cleanupTestCase()
    {
        m_rig.prefix.end();
    }

private:
    WindowsRig m_rig;
};

QTEST_GUILESS_MAIN(TestWindowsLineReturn)
#include "test_windows_line_return.moc"
