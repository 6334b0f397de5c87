// A late or lost answer through the Windows library under Wine, at a few device latencies: what
// READBYTE gives is the device's own answer at that place of that exchange, or -1, and the cycle
// after the spoiled one (at once, or after an idle moment when the device was held up longer)
// reads all of the device's values. The same table as the Linux library's, run once more on the
// Windows build: the rule is one, its platform layers two.
#include "OutOfStepCases.h"
#include "WindowsRig.h"

#include <QTest>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

class TestWindowsOutOfStep : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString problem = m_rig.setUp();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void lateOrLostStartSample_data()
    {
        addLateOrLostStartSampleRows({0, 16, 50});
    }
    void lateOrLostStartSample()
    {
        QFETCH(int, latencyMs);
        QFETCH(Fault, fault);
        QFETCH(int, position);
        QFETCH(int, lateByMs);
        QFETCH(bool, nextReadsAll);
        const auto device = m_rig.device();
        device->useValues(distinctValues());
        device->setAnswerDelay(std::chrono::milliseconds(latencyMs));
        START_CALLS(calls, m_rig.windowsCalls({{QStringLiteral("ELEXS_READ_TIMEOUT_MS"), QString::number(kReadWaitMs)}},
                                              &callsProblem));
        CALL(opened, *calls, QStringLiteral("open COM4:38400,N,8,2"));
        QCOMPARE(opened.values, QList<int>{1});
        QVERIFY(device->waitForSlaveOpen(true, 10s));
        if (fault == Fault::Late)
            device->answerOneStartSampleLate(position, std::chrono::milliseconds(lateByMs));
        else
            device->loseOneStartSample(position);

        // Two cycles in one command: the second follows at once, as under Auto with a slow device.
        CALL(both, *calls, QStringLiteral("cycle 2"));
        const QList<int> spoiled = both.values.mid(0, kStartCycleSampleCount);
        const QList<int> next = both.values.mid(kStartCycleSampleCount);
        QTRY_VERIFY_WITH_TIMEOUT(device->sentCount() >= std::size_t(2 * kStartCycleSampleCount - (fault == Fault::Lost ? 1 : 0)),
                                 10000);
        waitUntilQuiet(*device);
        auto sent = device->sent();
        QCOMPARE(misread(spoiled, startCycleAnswers(sent, 1)), QString());
        QCOMPARE(misread(next, startCycleAnswers(sent, 3)), QString());
        if (nextReadsAll) {
            QCOMPARE(next, startCycleAnswers(sent, 3));
            QVERIFY(!next.contains(-1));
        } else {
            CALL(afterIdle, *calls, QStringLiteral("cycle"));
            sent = device->sent();
            QCOMPARE(afterIdle.values, startCycleAnswers(sent, 5));
            QVERIFY(!afterIdle.values.contains(-1));
        }
        STEP(*calls, QStringLiteral("close"));
        QVERIFY2(calls->quit(), qPrintable(calls->problem()));
    }

    void cleanupTestCase()
    {
        m_rig.prefix.end();
    }

private:
    WindowsRig m_rig;
};

QTEST_GUILESS_MAIN(TestWindowsOutOfStep)
#include "test_windows_out_of_step.moc"
