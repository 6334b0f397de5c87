// The library's messages when standard error takes nothing: a pipe that is full and that nobody
// reads. A message must never hold the call that tells it. A call that did would hang here for
// good, and CTest's timeout would fail the test; nothing is timed.
#include "ElexsTestSupport.h"
#include "FullPipe.h"

#include <QElapsedTimer>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

class TestElexsStderr : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { CLOSECOM(); }

    // Every replug tells a loss and a return; with nowhere to write them, the calls go on and
    // the line comes back each time.
    void aFlappingLineGoesOnWhileStandardErrorIsFull()
    {
        LinkedDevice line;
        DeviceSimulator &device = line.device;
        device.useConstant(77);
        StderrIntoFullPipe stderrFull;
        QVERIFY(stderrFull.full());
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        for (int replug = 0; replug < 5; ++replug) {
            device.unplug();
            for (int call = 0; call < 5; ++call) {
                TIMEINIT();
                SENDBYTE(DeviceSimulator::kCmdBurst);
                QCOMPARE(READBYTE(), -1);
            }
            QVERIFY2(replugAndWaitForReopen(device), qPrintable(QStringLiteral("replug %1").arg(replug + 1)));
        }
        QVERIFY(stderrFull.full());
        TIMEINIT();
        QCOMPARE(runBurstExchange(), QList<int>(DeviceSimulator::kBurstSamples, 77));
    }
};

QTEST_MAIN(TestElexsStderr)
#include "test_elexs_stderr.moc"
