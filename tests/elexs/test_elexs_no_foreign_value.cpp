// Lines that carry more or later bytes than the exchange asks for: a device held up twice in one
// Start cycle, an adapter that echoes every command, a device that sends each answer twice.
// Cycles follow each other every 0.5 s as under Auto, at the default read wait; every value
// read is the device's own answer at that place (from the simulator's log of what it sent) or
// -1, and once the device has caught up every cycle reads all of it.
#include "ElexsTestSupport.h"

#include <QTest>

#include <thread>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

namespace {

constexpr auto kPollInterval = 500ms;
constexpr int kCycles = 5;

// Values that tell every position of kCycles cycles apart, none of them a command byte.
std::vector<uint8_t> distinctValues()
{
    std::vector<uint8_t> values;
    for (int i = 0; i < kCycles * kStartCycleSampleCount; ++i)
        values.push_back(uint8_t(5 + i));
    return values;
}

// kCycles Start cycles, each begun kPollInterval after the one before (or at once when that
// one took longer), as the poll timer runs them.
QList<QList<int>> pollCycles()
{
    QList<QList<int>> cycles;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kCycles; ++k) {
        std::this_thread::sleep_until(start + k * kPollInterval);
        cycles.append(runStartCycle());
    }
    return cycles;
}

// The positions misread in each cycle, "" when none was; cycle k (from 0) is the device's start
// exchange 2k + 1 and burst 2k + 2.
QString misreadCycles(const QList<QList<int>> &cycles, const std::vector<devsim::SentByte> &sent)
{
    QStringList wrong;
    for (int k = 0; k < cycles.size(); ++k) {
        const QString misreadHere = misread(cycles[k], startCycleAnswers(sent, 2 * k + 1));
        if (!misreadHere.isEmpty())
            wrong << QStringLiteral("cycle %1: %2").arg(k + 1).arg(misreadHere);
    }
    return wrong.join(QStringLiteral("\n"));
}

const QString kUnaskedMessage = QStringLiteral("the line carries bytes nobody asked for: an adapter that echoes what it sends?");

} // namespace

class TestElexsNoForeignValue : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_line = std::make_unique<LinkedDevice>();
        m_wait = std::make_unique<ScopedEnv>("ELEXS_READ_TIMEOUT_MS", QByteArray()); // 100 ms
        m_line->device.useValues(distinctValues());
    }
    void cleanup()
    {
        CLOSECOM();
        m_wait.reset();
        m_line.reset();
    }

    // Sample 5 held up, then, while the device catches up, sample 12 held up again for longer
    // than a poll interval: its answer comes while the next cycle waits for its first sample.
    // The first two cycles read nothing but the device's own values or -1; from the third on,
    // all of it. Held up again for less, it catches up during the next cycle's pause; a device
    // paying what it owes is no line carrying unasked bytes.
    void deviceHeldUpTwice_data()
    {
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<int>("firstLateByMs");
        QTest::addColumn<int>("againLateByMs");
        for (const int latency : {0, 10}) {
            for (const auto &[first, again] :
                 {std::pair{150, 520}, {200, 550}, {250, 580}, {150, 580}, {250, 520}, {200, 400}}) {
                QTest::newRow(qPrintable(QStringLiteral("%1 ms: 5 late by %2 ms, 12 by %3 ms").arg(latency).arg(first).arg(again)))
                    << latency << first << again;
            }
        }
    }
    void deviceHeldUpTwice()
    {
        QFETCH(int, latencyMs);
        QFETCH(int, firstLateByMs);
        QFETCH(int, againLateByMs);
        DeviceSimulator &device = m_line->device;
        device.setAnswerDelay(std::chrono::milliseconds(latencyMs));
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        device.answerOneStartSampleLate(5, std::chrono::milliseconds(firstLateByMs));
        device.answerStartSampleLateToo(12, std::chrono::milliseconds(againLateByMs));

        const QList<QList<int>> cycles = pollCycles();
        waitUntilQuiet(device);
        const auto sent = device.sent();
        QCOMPARE(misreadCycles(cycles, sent), QString());
        QCOMPARE(cycles[0].at(5), -1);
        for (int k = 2; k < kCycles; ++k)
            QCOMPARE(cycles[k], startCycleAnswers(sent, 2 * k + 1));
        CLOSECOM();
        QCOMPARE(err.text(), QString());
    }

    // A device held up twice behind a USB adapter's latency timer, on a line at its real pace:
    // sample 5 comes late, and the device takes no command for a while after it; when it looks
    // at the line again it answers everything it was asked meanwhile, back to back, some 90 ms
    // later. The adapter's timer ticks late in the read wait of the next cycle's first read and
    // hands on the first bytes of that backlog, and the rest a latency later, past that wait.
    // Those first bytes are answers the device owed, not the one to that read's command: the
    // read shows no answer, and after an idle moment the next cycle reads all of the device
    // again.
    void backlogInPiecesBehindAUsbAdapter_data()
    {
        QTest::addColumn<int>("latencyMs");
        QTest::newRow("16 ms, the common default") << 16;
        QTest::newRow("12 ms") << 12;
    }
    void backlogInPiecesBehindAUsbAdapter()
    {
        QFETCH(int, latencyMs);
        DeviceSimulator &device = m_line->device;
        device.setPaced(true);
        device.setAdapterLatency(std::chrono::milliseconds(latencyMs));
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        device.answerOneStartSampleLate(5, 150ms);

        TIMEINIT();
        SENDBYTE(DeviceSimulator::kCmdStart);
        DELAY(200);
        SENDBYTE(DeviceSimulator::kCmdStart);
        QList<int> first;
        for (int i = 0; i < DeviceSimulator::kStartSamples; ++i) {
            first << READBYTE();
            SENDBYTE(DeviceSimulator::kCmdAck);
            if (i == 4) { // the device has taken the command for sample 5, and takes no more
                std::this_thread::sleep_for(10ms);
                device.setReading(false);
                std::this_thread::sleep_for(10ms);
            }
        }
        first += runBurstExchange();
        QTRY_COMPARE_WITH_TIMEOUT(device.sentCount(), std::size_t{6}, 2000); // sample 5 has come

        // The next cycle: the line has been quiet since sample 5, so the program is in step
        // again; the device answers what it owes just before the read wait of its first read
        // ends (at 100 ms), and the adapter's next piece comes after it.
        TIMEINIT();
        SENDBYTE(DeviceSimulator::kCmdStart);
        DELAY(200);
        device.setAnswerDelay(std::chrono::milliseconds(100 - latencyMs / 2 - 2));
        device.setAdapterLatency(std::chrono::milliseconds(latencyMs)); // ticks at 96 ms, then past 100
        device.setReading(true);
        SENDBYTE(DeviceSimulator::kCmdStart);
        QList<int> second{READBYTE()};
        device.setAnswerDelay(0ms);
        SENDBYTE(DeviceSimulator::kCmdAck);
        for (int i = 1; i < DeviceSimulator::kStartSamples; ++i) {
            second << READBYTE();
            SENDBYTE(DeviceSimulator::kCmdAck);
        }
        second += runBurstExchange();
        waitUntilQuiet(device);
        std::this_thread::sleep_for(200ms);
        const QList<int> third = runStartCycle();

        const auto sent = device.sent();
        QCOMPARE(misread(first, startCycleAnswers(sent, 1)), QString());
        QCOMPARE(first.at(5), -1);
        QCOMPARE(misread(second, startCycleAnswers(sent, 3)), QString());
        QCOMPARE(second.at(0), -1);
        QCOMPARE(third, startCycleAnswers(sent, 5));
        CLOSECOM();
        QCOMPARE(err.text(), QString());
    }

    // An adapter that echoes every command and a device that answers twice: the exchange in
    // which the line carries a byte nobody asked for shows no answer from there on, every cycle,
    // and the technician is told once what the line does.
    void unaskedBytesShowNoForeignValue_data()
    {
        QTest::addColumn<bool>("echo");
        QTest::newRow("an echoing adapter") << true;
        QTest::newRow("a device answering twice") << false;
    }
    void unaskedBytesShowNoForeignValue()
    {
        QFETCH(bool, echo);
        DeviceSimulator &device = m_line->device;
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        device.setEcho(echo);
        device.setAnswersTwice(!echo);

        QStringList wrong;
        int answered = 0;
        for (int k = 0; k < 3; ++k) {
            const QList<int> read = runStartCycle();
            waitUntilQuiet(device);
            const QString misreadHere = misread(read, startCycleAnswers(device.sent(), 2 * k + 1));
            if (!misreadHere.isEmpty())
                wrong << QStringLiteral("%1: %2").arg(k + 1).arg(misreadHere);
            answered += int(read.size() - read.count(-1));
        }
        CLOSECOM();
        QCOMPARE(wrong.join(QLatin1Char('\n')), QString());
        // What an answer sent twice lets through: the first sample, read before its copy came.
        QVERIFY2(answered <= (echo ? 0 : 3), qPrintable(QString::number(answered)));
        QCOMPARE(err.text().count(kUnaskedMessage), 1);
    }

    // Once the line carries only what is asked again, the next exchange reads all of it.
    void lineWithoutEchoReadsAllAgain()
    {
        DeviceSimulator &device = m_line->device;
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        device.setEcho(true);
        runStartCycle();
        device.setEcho(false);
        waitUntilQuiet(device);
        device.clearSent();
        const QList<int> read = runStartCycle();
        QCOMPARE(read, startCycleAnswers(device.sent(), 3));
    }

private:
    std::unique_ptr<LinkedDevice> m_line;
    std::unique_ptr<ScopedEnv> m_wait;
};

QTEST_GUILESS_MAIN(TestElexsNoForeignValue)
#include "test_elexs_no_foreign_value.moc"
