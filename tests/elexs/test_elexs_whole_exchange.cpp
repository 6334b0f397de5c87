// A line out of step comes back in step only where an exchange begins (TIMEINIT, or a command
// after the caller was idle for two read waits), never inside one: a device that was held up may
// still owe answers that the line cannot see, and one read in step too early takes an owed answer
// for its own. Here the machine is busy between a read and its acknowledgement, for longer than
// one read wait but less than two, while the device is held up.
#include "ElexsTestSupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <optional>
#include <thread>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

namespace {

// Long, so that the pause below has room on both sides: a loaded machine's sleep runs over by a
// hundred milliseconds and more, and a pause of two read waits begins a new exchange.
constexpr int kReadWaitMs = 600;
// The busy machine's pause: over one read wait, well under two.
constexpr auto kPause = std::chrono::milliseconds(kReadWaitMs * 5 / 4);
// The first sample held up, for longer than a read wait, and the one after which the machine is
// busy.
constexpr int kFirstHeld = 5;
constexpr auto kFirstHeldBy = std::chrono::milliseconds(kReadWaitMs + 300);
constexpr int kBusyAfterRead = 8;

constexpr int startValue(int position) { return 100 + position; }
constexpr int burstValue(int position) { return 200 + position; }

// The device's rules for a Start cycle, start samples and bursts with values that tell their
// places apart. In its first start exchange the device is held up once, kFirstHeldBy, the answers
// asked for meanwhile queued behind the late one; held up again, it keeps the answer at
// kBusyAfterRead back until the next command comes, and sends it then, before that command's
// answer.
class HeldUpDevice final : public devsim::AnswerStrategy {
public:
    explicit HeldUpDevice(bool heldAgain) : m_heldAgain(heldAgain) {}

    void received(uint8_t byte, std::chrono::steady_clock::time_point at, devsim::DeviceLine &line) override
    {
        if (m_owed) {
            line.send(uint8_t(startValue(*m_owed)), at);
            m_owed.reset();
        }
        const bool start = byte == DeviceSimulator::kCmdStart;
        const bool secondStart = start && m_lastWasStart;
        m_lastWasStart = start && !secondStart;
        if (secondStart) {
            m_next = 0;
            answerStartSample(at, line);
        } else if (byte == DeviceSimulator::kCmdAck && m_next < DeviceSimulator::kStartSamples) {
            answerStartSample(at, line);
        } else if (byte == DeviceSimulator::kCmdBurst) {
            m_next = DeviceSimulator::kStartSamples;
            for (int i = 0; i < DeviceSimulator::kBurstSamples; ++i)
                line.send(uint8_t(burstValue(i)), at);
        }
    }

private:
    void answerStartSample(std::chrono::steady_clock::time_point at, devsim::DeviceLine &line)
    {
        const int position = m_next++;
        if (m_firstExchange && position == kFirstHeld)
            line.send(uint8_t(startValue(position)), at + kFirstHeldBy);
        else if (m_firstExchange && m_heldAgain && position == kBusyAfterRead)
            m_owed = position;
        else
            line.send(uint8_t(startValue(position)), at);
        if (m_next == DeviceSimulator::kStartSamples)
            m_firstExchange = false;
    }

    const bool m_heldAgain;
    bool m_lastWasStart = false;
    bool m_firstExchange = true;
    int m_next = DeviceSimulator::kStartSamples;
    std::optional<int> m_owed;
};

QList<int> startCycleValues()
{
    QList<int> values;
    for (int i = 0; i < DeviceSimulator::kStartSamples; ++i)
        values.append(startValue(i));
    for (int i = 0; i < DeviceSimulator::kBurstSamples; ++i)
        values.append(burstValue(i));
    return values;
}

} // namespace

class TestElexsWholeExchange : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_line = std::make_unique<LinkedDevice>();
        m_wait = std::make_unique<ScopedEnv>("ELEXS_READ_TIMEOUT_MS", QByteArray::number(kReadWaitMs));
    }
    void cleanup()
    {
        CLOSECOM();
        m_line->device.setAnswerStrategy(nullptr);
        m_heldUp.reset();
        m_wait.reset();
        m_line.reset();
    }

    // The start exchange falls out of step at the held-up sample and shows no answer from there
    // to its end, however long the machine was busy inside it; the next cycle reads the device.
    void busyMachineInsideAnExchangeKeepsItWhole_data()
    {
        QTest::addColumn<bool>("heldAgain");
        QTest::newRow("the device caught up before the pause") << false;
        QTest::newRow("the device held up again across the pause") << true;
    }
    void busyMachineInsideAnExchangeKeepsItWhole()
    {
        QFETCH(bool, heldAgain);
        DeviceSimulator &device = m_line->device;
        m_heldUp = std::make_unique<HeldUpDevice>(heldAgain);
        device.setAnswerStrategy(m_heldUp.get());
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        TIMEINIT();
        SENDBYTE(DeviceSimulator::kCmdStart);
        DELAY(200);
        SENDBYTE(DeviceSimulator::kCmdStart);
        QList<int> values;
        qint64 busyMs = 0;
        for (int i = 0; i < DeviceSimulator::kStartSamples; ++i) {
            if (i == kBusyAfterRead) {
                // The device's catch-up has come, so that this read takes it off the line.
                QTRY_VERIFY_WITH_TIMEOUT(device.sentCount() >= std::size_t(kBusyAfterRead), 3000);
                std::this_thread::sleep_for(20ms);
            }
            values.append(READBYTE());
            if (i == kBusyAfterRead) {
                QElapsedTimer busy;
                busy.start();
                std::this_thread::sleep_for(kPause);
                busyMs = busy.elapsed();
            }
            SENDBYTE(DeviceSimulator::kCmdAck);
        }
        values += runBurstExchange();
        QVERIFY2(busyMs < 2 * kReadWaitMs - 50,
                 qPrintable(QStringLiteral("the machine was busier than asked: %1 ms").arg(busyMs)));

        const QList<int> sent = startCycleValues();
        QCOMPARE(misread(values, sent), QString());
        QCOMPARE(values.mid(0, kFirstHeld), sent.mid(0, kFirstHeld));
        QCOMPARE(values.mid(kFirstHeld, DeviceSimulator::kStartSamples - kFirstHeld),
                 QList<int>(DeviceSimulator::kStartSamples - kFirstHeld, -1));

        waitUntilQuiet(device);
        QCOMPARE(runStartCycle(), sent);
    }

private:
    std::unique_ptr<LinkedDevice> m_line;
    std::unique_ptr<ScopedEnv> m_wait;
    std::unique_ptr<HeldUpDevice> m_heldUp;
};

QTEST_GUILESS_MAIN(TestElexsWholeExchange)
#include "test_elexs_whole_exchange.moc"
