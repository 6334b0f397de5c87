// The serial-link library on a real line: a pseudo-terminal with the simulated device on the
// other end, as the program uses it.
#include "DeviceSimulator.h"
#include "ElexsTestSupport.h"
#include "elexs.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

namespace {

int signalsCaught = 0;
void countSignal(int)
{
    ++signalsCaught;
}

// SIGALRM every few milliseconds at this thread, with SA_RESTART off, so that every blocking
// call of the library gets interrupted, for as long as it lives.
class SignalStorm {
public:
    SignalStorm()
    {
        struct sigaction action {};
        action.sa_handler = countSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGALRM, &action, &m_previous);
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGALRM;
#ifdef sigev_notify_thread_id
        event.sigev_notify_thread_id = gettid();
#else
        event._sigev_un._tid = gettid();
#endif
        timer_create(CLOCK_MONOTONIC, &event, &m_timer);
        const itimerspec every5ms{{0, 5'000'000}, {0, 5'000'000}};
        timer_settime(m_timer, 0, &every5ms, nullptr);
    }
    ~SignalStorm()
    {
        timer_delete(m_timer);
        sigaction(SIGALRM, &m_previous, nullptr);
    }

private:
    timer_t m_timer{};
    struct sigaction m_previous {};
};

} // namespace

class TestElexsLine : public QObject {
    Q_OBJECT

private slots:
    void init() { m_line = std::make_unique<LinkedDevice>(); }
    void cleanup()
    {
        CLOSECOM();
        m_line.reset();
    }

    void bytesGoBothWaysUnchanged()
    {
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        m_line->device.setSilent(true);
        std::vector<uint8_t> expected;
        for (int value = 0; value < 256; ++value) {
            SENDBYTE(static_cast<int16_t>(value));
            expected.push_back(static_cast<uint8_t>(value));
        }
        SENDBYTE(0x1234); // only the low byte goes out
        SENDBYTE(-1);
        expected.push_back(0x34);
        expected.push_back(0xff);
        QVERIFY(m_line->device.waitForReceived(expected.size(), 2s));
        QCOMPARE(m_line->device.receivedValues(), expected);

        // Line ends, XON/XOFF, 0 and 255 are samples like any other.
        m_line->device.setSilent(false);
        m_line->device.clearReceived();
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        m_line->device.useValues({13, 10, 17, 19, 0, 255, 127, 128, 3, 4, 26, 28, 8, 21, 23, 18, 1,
                             250, 251, 252, 253, 254, 255});
        const QList<int> values = runStartExchange(5);
        QCOMPARE(values, (QList<int>{13, 10, 17, 19, 0, 255, 127, 128, 3, 4, 26, 28, 8, 21, 23,
                                     18, 1, 250, 251, 252, 253, 254, 255}));
    }

    // The bound that keeps the window responsive: a whole Start cycle against a device that
    // never answers.
    void silentDeviceCycleEndsWithinOneSecond()
    {
        ScopedEnv defaultTimeout("ELEXS_READ_TIMEOUT_MS", QByteArray());
        m_line->device.setSilent(true);
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        QElapsedTimer clock;
        clock.start();
        const QList<int> start = runStartExchange(200);
        const QList<int> burst = runBurstExchange();
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(start, QList<int>(DeviceSimulator::kStartSamples, -1));
        QCOMPARE(burst, QList<int>(DeviceSimulator::kBurstSamples, -1));
        QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed) + " ms"));
        QVERIFY(elapsed >= 200);

        const std::vector<uint8_t> sent = startCycleBytes();
        QVERIFY(m_line->device.waitForReceived(sent.size(), 1s));
        QCOMPARE(m_line->device.receivedValues(), sent);
    }

    // A slow device is never cut off: every read waits the full read wait, also the reads of a
    // cycle that follows one in which the device answered as slowly.
    void deviceAnsweringInsideTheTimeoutIsRead()
    {
        // Long enough that a busy machine cannot push the answer past the wait.
        ScopedEnv timeout("ELEXS_READ_TIMEOUT_MS", "1000");
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        m_line->device.useValues({11, 22, 33});
        m_line->device.setAnswerDelay(700ms);
        for (int cycle = 0; cycle < 2; ++cycle) {
            TIMEINIT();
            SENDBYTE(DeviceSimulator::kCmdStart);
            SENDBYTE(DeviceSimulator::kCmdStart);
            // Two samples, and no acknowledgement after the last: nothing stays owed.
            QList<int> values{READBYTE()};
            SENDBYTE(DeviceSimulator::kCmdAck);
            values.append(READBYTE());
            QCOMPARE(values, cycle == 0 ? (QList<int>{11, 22}) : (QList<int>{33, 11}));
        }
    }

    void unpluggedDeviceGivesMinusOneAtOnce()
    {
        ScopedEnv timeout("ELEXS_READ_TIMEOUT_MS", "3000");
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        m_line->device.unplugAfter(1);
        SENDBYTE(DeviceSimulator::kCmdStart);
        QTRY_VERIFY(m_line->device.unplugged());

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(READBYTE(), -1);
        QCOMPARE(READBYTE(), -1);
        SENDBYTE(DeviceSimulator::kCmdStart); // no crash, no signal, nothing
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QCOMPARE(readBytes(DeviceSimulator::kBurstSamples), QList<int>(DeviceSimulator::kBurstSamples, -1));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed()) + " ms"));
        CLOSECOM();
    }

    // CI runs as root, which TIOCEXCL does not stop: the lock is what keeps others off.
    void portIsHeldExclusively()
    {
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        const QByteArray slave = m_line->device.slavePath().c_str();

        const int other = ::open(slave.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
        QCOMPARE(errno, EWOULDBLOCK);

        // Another program using the library is refused with a reason.
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ELEXS_COM9"), QString::fromLocal8Bit(slave));
        probe.setProcessEnvironment(environment);
        probe.start(siblingProgram("elexs_open_probe"), {QStringLiteral("COM9:38400,N,8,2")});
        QVERIFY(probe.waitForFinished(5000));
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("0"));
        const QList<QByteArray> complaint = probe.readAllStandardError().trimmed().split('\n');
        QCOMPARE(complaint.size(), 1);
        QVERIFY2(complaint.first().contains("another program is using the port"),
                 complaint.first().constData());

        CLOSECOM();
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
        probe.start(siblingProgram("elexs_open_probe"), {QStringLiteral("COM9:38400,N,8,2")});
        QVERIFY(probe.waitForFinished(5000));
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("1"));
    }

    // The lock binds only programs that ask for it; any other program of another user, opening
    // the node plainly, is turned away by the kernel while the port is held.
    void portIsRefusedToOtherUsersPlainOpen()
    {
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        const QString slave = QString::fromStdString(m_line->device.slavePath());
        // Open to everyone, so that only the hold can stand in the way.
        QCOMPARE(::chmod(slave.toLocal8Bit().constData(), 0666), 0);

        QProcess probe;
        if (const QString cannot = runProbeAsNobody(probe, {QStringLiteral("--plain"), slave}); !cannot.isEmpty())
            QSKIP(qPrintable(cannot));
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("EBUSY"));

        CLOSECOM();
        QCOMPARE(runProbeAsNobody(probe, {QStringLiteral("--plain"), slave}), QString());
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("opened"));
    }

    void signalsNeitherShortenPausesNorLoseBytes()
    {
        ScopedEnv timeout("ELEXS_READ_TIMEOUT_MS", "1000");
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        m_line->device.useValues({101, 102, 103});
        m_line->device.setAnswerDelay(40ms);

        signalsCaught = 0;
        QList<int> values;
        qint64 pause;
        {
            SignalStorm storm;
            QElapsedTimer clock;
            clock.start();
            DELAY(200);
            pause = clock.elapsed();
            TIMEINIT();
            SENDBYTE(DeviceSimulator::kCmdStart);
            SENDBYTE(DeviceSimulator::kCmdStart);
            for (int i = 0; i < 3; ++i) {
                values.append(READBYTE());
                SENDBYTE(DeviceSimulator::kCmdAck);
            }
        }
        QVERIFY2(signalsCaught >= 20, qPrintable(QString::number(signalsCaught)));
        QVERIFY2(pause >= 200, qPrintable(QString::number(pause) + " ms"));
        QCOMPARE(values, (QList<int>{101, 102, 103}));
    }

    void callsWithoutAPortDoNothing()
    {
        CLOSECOM();
        CLOSECOM();
        SENDBYTE(1);
        QCOMPARE(READBYTE(), -1);
        QCOMPARE(m_line->device.slaveOpenCount(), 0);
        QVERIFY(m_line->device.received().empty());
    }

private:
    std::unique_ptr<LinkedDevice> m_line;
};

QTEST_GUILESS_MAIN(TestElexsLine)
#include "test_elexs_line.moc"
