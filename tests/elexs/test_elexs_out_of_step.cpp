// A late or lost answer on a line without framing: whatever READBYTE gives is the device's own
// answer at that place of that exchange, or -1. Checked against the simulator's log of what it
// sent, at the answer latencies of real devices (a microcontroller computing its sample, a USB
// adapter's 16 ms latency timer), with the next exchange following at once, as under Auto with a
// slow device, and after the program was idle.
#include "ElexsTestSupport.h"
#include "OutOfStepCases.h"

#include <QTest>

#include <thread>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

namespace {

// Waits until the device has sent count answers in all and nothing more for a while: a device
// held up by a late answer is quiet before it catches up.
void waitUntilAnswered(const DeviceSimulator &device, int count)
{
    QTRY_VERIFY_WITH_TIMEOUT(device.sentCount() >= std::size_t(count), 10000);
    waitUntilQuiet(device);
}

} // namespace

class TestElexsOutOfStep : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_line = std::make_unique<LinkedDevice>();
        m_wait = std::make_unique<ScopedEnv>("ELEXS_READ_TIMEOUT_MS", QByteArray::number(kReadWaitMs));
        m_line->device.useValues(distinctValues());
    }
    void cleanup()
    {
        CLOSECOM();
        m_wait.reset();
        m_line.reset();
    }

    // One start sample late or lost, at a few places, at every latency: the cycle it happens in
    // and the one that follows at once read nothing but the device's own answers or -1; the
    // next cycle reads all of the device's values, at once when the device has caught up
    // before it, and after an idle moment when it was held up longer than that.
    void lateOrLostStartSample_data()
    {
        addLateOrLostStartSampleRows({0, 10, 16, 50, 80});
    }
    void lateOrLostStartSample()
    {
        QFETCH(int, latencyMs);
        QFETCH(Fault, fault);
        QFETCH(int, position);
        QFETCH(int, lateByMs);
        QFETCH(bool, nextReadsAll);
        DeviceSimulator &device = m_line->device;
        device.setAnswerDelay(std::chrono::milliseconds(latencyMs));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        if (fault == Fault::Late)
            device.answerOneStartSampleLate(position, std::chrono::milliseconds(lateByMs));
        else
            device.loseOneStartSample(position);

        const QList<int> spoiled = runStartCycle();
        const QList<int> next = runStartCycle(); // at once

        // Start exchanges and bursts are numbered together: cycle k has 2k + 1 and 2k + 2.
        waitUntilAnswered(device, 2 * kStartCycleSampleCount - (fault == Fault::Lost ? 1 : 0));
        auto sent = device.sent();
        QCOMPARE(misread(spoiled, startCycleAnswers(sent, 1)), QString());
        QCOMPARE(misread(next, startCycleAnswers(sent, 3)), QString());
        if (nextReadsAll) {
            QCOMPARE(next, startCycleAnswers(sent, 3));
            QVERIFY(!next.contains(-1));
            return;
        }
        const QList<int> afterIdle = runStartCycle();
        sent = device.sent();
        QCOMPARE(afterIdle, startCycleAnswers(sent, 5));
        QVERIFY(!afterIdle.contains(-1));
    }

    // A crop command's burst held up past the read wait: the Start cycles after it, at once,
    // never read it as their samples; a command after an idle moment reads its own values.
    void lateCropBurst_data()
    {
        QTest::addColumn<bool>("cropAfterIdle");
        QTest::newRow("then Start cycles") << false;
        QTest::newRow("then a crop command after an idle moment") << true;
    }
    void lateCropBurst()
    {
        QFETCH(bool, cropAfterIdle);
        DeviceSimulator &device = m_line->device;
        device.setAnswerDelay(10ms);
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        // Past the read wait, the first Start cycle's drain (a read wait) and its wake-up pause:
        // the burst comes while the second cycle's drain waits for quiet.
        device.answerOneCropBurstLate(2 * std::chrono::milliseconds(kReadWaitMs) + 240ms);

        const QList<int> spoiled = runCropCommand();
        const QList<int> first = runStartCycle(); // at once, as a timer tick that waited
        const QList<int> second = runStartCycle();
        auto sent = device.sent();
        QCOMPARE(misread(spoiled, answersOf(sent, 1, DeviceSimulator::kBurstSamples)), QString());
        QCOMPARE(misread(first, startCycleAnswers(sent, 2)), QString());
        QCOMPARE(misread(second, startCycleAnswers(sent, 4)), QString());

        waitUntilAnswered(device, DeviceSimulator::kBurstSamples + 2 * kStartCycleSampleCount);
        std::this_thread::sleep_for(2 * std::chrono::milliseconds(kReadWaitMs));
        const QList<int> afterIdle = cropAfterIdle ? runCropCommand() : runStartCycle();
        sent = device.sent();
        const QList<int> answers = cropAfterIdle ? answersOf(sent, 6, DeviceSimulator::kBurstSamples)
                                                 : startCycleAnswers(sent, 6);
        QCOMPARE(afterIdle, answers);
        QVERIFY(!afterIdle.contains(-1));
    }

    // A device that answers every command within the read wait is never cut off, whatever its
    // latency, also in the cycle right after one that a lost sample spoiled.
    void answersWithinTheReadWaitAreAllRead_data()
    {
        QTest::addColumn<int>("latencyMs");
        for (const int latency : {0, 10, 16, 50, 80})
            QTest::newRow(QByteArray::number(latency) + " ms") << latency;
    }
    void answersWithinTheReadWaitAreAllRead()
    {
        QFETCH(int, latencyMs);
        DeviceSimulator &device = m_line->device;
        device.setAnswerDelay(std::chrono::milliseconds(latencyMs));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        const QList<int> first = runStartCycle();
        device.loseOneStartSample(3);
        runStartCycle();
        const QList<int> afterSpoiled = runStartCycle();
        const auto sent = device.sent();
        QCOMPARE(first, startCycleAnswers(sent, 1));
        QCOMPARE(afterSpoiled, startCycleAnswers(sent, 5));
        QVERIFY(!first.contains(-1) && !afterSpoiled.contains(-1));
    }

    // A device that comes back from silence: the exchange in which it speaks again cannot be
    // told from a device that is still sending what it owed, and shows no answer; the next one
    // reads it.
    void deviceSpeakingAgainIsReadFromTheNextExchange()
    {
        DeviceSimulator &device = m_line->device;
        device.setSilent(true);
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        QCOMPARE(runStartCycle(), QList<int>(kStartCycleSampleCount, -1));
        device.setSilent(false);
        const QList<int> speaking = runStartCycle();
        const QList<int> next = runStartCycle();
        const auto sent = device.sent();
        QCOMPARE(misread(speaking, startCycleAnswers(sent, 3)), QString());
        QCOMPARE(next, startCycleAnswers(sent, 5));
        QVERIFY(!next.contains(-1));
    }

private:
    std::unique_ptr<LinkedDevice> m_line;
    std::unique_ptr<ScopedEnv> m_wait;
};

QTEST_GUILESS_MAIN(TestElexsOutOfStep)
#include "test_elexs_out_of_step.moc"
