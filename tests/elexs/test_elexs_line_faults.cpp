// The serial-link library on a line that misbehaves in the field: a late answer, stray bytes, a
// cable pulled and put back, a far end that stops taking bytes. Each fault spoils at most the
// exchange it happens in; the line comes back by itself; no call holds the caller on a bad line.
#include "ElexsTestSupport.h"
#include "TestFiles.h"
#include "MsTaken.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "PseudoTerminal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

namespace {

// COM4 opened, the device pulled and plugged in again, and at once held by another program (its
// descriptor, locked, is given; -1 when that failed), before the library could reopen it.
int lostThenTakenByAnotherProgram(DeviceSimulator &device)
{
    if (OPENCOM("COM4:38400,N,8,2") != 1)
        return -1;
    device.unplug();
    if (READBYTE() != -1)
        return -1;
    device.replug();
    const int other = ::open(device.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0) {
        ::close(other);
        return -1;
    }
    return other;
}

// The samples the device put on the line since its log was last cleared.
QList<int> samplesSent(const DeviceSimulator &device)
{
    QList<int> values;
    for (const devsim::SentByte &byte : device.sent())
        values.append(byte.value);
    return values;
}


int linesContaining(const QStringList &lines, const QString &text)
{
    return int(lines.filter(text).size());
}

// Counts the opens of one device node while it lives, as the kernel reports them. inotify folds
// an event into the one before it while both wait unread and are alike, so that a run of opens
// read at the end would count as one; each open is followed by its close, which tells them apart.
// An overflowing queue has lost events: the count is then -1.
class OpenCounter {
public:
    explicit OpenCounter(const std::string &node)
        : m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_inotify >= 0)
            m_watch = ::inotify_add_watch(m_inotify, node.c_str(), IN_OPEN | IN_CLOSE);
    }
    ~OpenCounter()
    {
        if (m_inotify >= 0)
            ::close(m_inotify);
    }
    OpenCounter(const OpenCounter &) = delete;
    OpenCounter &operator=(const OpenCounter &) = delete;
    bool watching() const { return m_watch >= 0; }
    int opens()
    {
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = ::read(m_inotify, events, sizeof events)) > 0;) {
            for (char *at = events; at < events + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                m_opens += (event->mask & IN_OPEN) ? 1 : 0;
                m_overflowed = m_overflowed || (event->mask & IN_Q_OVERFLOW);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_overflowed ? -1 : m_opens;
    }

private:
    int m_inotify;
    int m_watch = -1;
    int m_opens = 0;
    bool m_overflowed = false;
};

enum class Fault { LateStartSample, StrayBytes, UnaskedFlood };
enum class Next { StartCycle, CropCommand };

} // namespace

class TestElexsLineFaults : public QObject {
    Q_OBJECT

private slots:
    void init() { m_line = std::make_unique<LinkedDevice>(); }
    void cleanup()
    {
        CLOSECOM();
        m_line.reset();
    }

    // Before, one late byte left the input a sample ahead, and every later exchange read the
    // one before's leftovers as its samples for as long as the program ran.
    void nextExchangeReadsExactlyTheDevicesSamples_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Next>("next");
        QTest::newRow("late start sample, then a Start cycle") << Fault::LateStartSample << Next::StartCycle;
        QTest::newRow("late start sample, then a crop command") << Fault::LateStartSample << Next::CropCommand;
        QTest::newRow("stray bytes after answers, then a Start cycle") << Fault::StrayBytes << Next::StartCycle;
        QTest::newRow("unasked flood, then a crop command") << Fault::UnaskedFlood << Next::CropCommand;
    }
    void nextExchangeReadsExactlyTheDevicesSamples()
    {
        QFETCH(Fault, fault);
        QFETCH(Next, next);
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", QByteArray::number(kLoadProofReadWaitMs));
        DeviceSimulator &device = m_line->device;
        std::vector<uint8_t> values;
        for (int i = 0; i < kStartCycleSampleCount; ++i)
            values.push_back(uint8_t(200 + i));
        device.useValues(values);
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        switch (fault) {
        case Fault::LateStartSample: {
            device.answerOneStartSampleLate(5, 1000ms); // the read waits 400 ms
            const QList<int> spoiled = runStartCycle();
            QCOMPARE(spoiled.at(5), -1);
            // The device catches up only once the late sample has gone out.
            QTRY_VERIFY_WITH_TIMEOUT(device.sentCount() >= std::size_t(kStartCycleSampleCount), 5000);
            break;
        }
        case Fault::StrayBytes:
            device.setGarbage(true);
            runStartCycle();
            device.setGarbage(false);
            break;
        case Fault::UnaskedFlood:
            device.setGarbage(false, true);
            QTRY_VERIFY_WITH_TIMEOUT(device.sentCount() >= 200, 3000);
            device.setGarbage(false, false);
            break;
        }
        waitUntilQuiet(device);
        // And idle for over two read waits, as between the program's exchanges: a crop command,
        // which has no TIMEINIT, begins a new exchange only after such a pause.
        std::this_thread::sleep_for(2 * std::chrono::milliseconds(kLoadProofReadWaitMs));
        device.clearSent();

        const QList<int> read = next == Next::StartCycle ? runStartCycle() : runCropCommand();
        QCOMPARE(read.size(), next == Next::StartCycle ? kStartCycleSampleCount : DeviceSimulator::kBurstSamples);
        QCOMPARE(read, samplesSent(device));
        QVERIFY(!read.contains(-1));
    }

    // Dropping what waits before a command must not cost a device that answers in time a
    // single byte, however it paces its answers.
    void deviceAnsweringInTimeLosesNothing_data()
    {
        QTest::addColumn<bool>("paced");
        QTest::addColumn<int>("answerDelayMs");
        QTest::newRow("at once") << false << 0;
        QTest::newRow("paced at 38400 baud") << true << 0;
        QTest::newRow("slow: 60 ms per answer, inside a 200 ms wait") << false << 60;
    }
    void deviceAnsweringInTimeLosesNothing()
    {
        QFETCH(bool, paced);
        QFETCH(int, answerDelayMs);
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", "200");
        DeviceSimulator &device = m_line->device;
        device.setPaced(paced);
        device.setAnswerDelay(std::chrono::milliseconds(answerDelayMs));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        for (int cycle = 0; cycle < 2; ++cycle) {
            device.clearSent();
            const QList<int> read = runStartCycle();
            QCOMPARE(read, samplesSent(device));
            QCOMPARE(read.size(), kStartCycleSampleCount);
        }
    }

    void droppedStaleInputIsLogged()
    {
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", QByteArray::number(kLoadProofReadWaitMs));
        const QString tracePath = m_line->folder.filePath(QStringLiteral("trace"));
        ScopedEnv trace("ELEXS_TRACE", tracePath.toLocal8Bit());
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QCOMPARE(readBytes(5).contains(-1), false);
        QTRY_COMPARE(m_line->device.sentCount(), std::size_t(DeviceSimulator::kBurstSamples));
        std::this_thread::sleep_for(20ms); // the last of them on their way through the terminal
        SENDBYTE(DeviceSimulator::kCmdStart);

        const QStringList lines = fileLines(tracePath);
        const QStringList stale = lines.filter(QRegularExpression(QStringLiteral("^\\d+\\.\\d{6} STALE ")));
        QCOMPARE(stale, QStringList{stale.value(0).section(QLatin1Char(' '), 0, 0) + QStringLiteral(" STALE 15")});
        QCOMPARE(READBYTE(), -1); // nothing of the burst is left for the next exchange
    }

    // The cable is pulled while the program polls and put back behind the same name: the line
    // comes back with the settings it was opened with and no help from the operator.
    void lostLineComesBackByItself()
    {
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", QByteArray::number(kLoadProofReadWaitMs));
        const QString tracePath = m_line->folder.filePath(QStringLiteral("trace"));
        ScopedEnv trace("ELEXS_TRACE", tracePath.toLocal8Bit());
        DeviceSimulator &device = m_line->device;
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        device.unplug();

        qint64 longest = 0;
        QElapsedTimer away;
        away.start();
        while (away.elapsed() < 700) {
            longest = std::max(longest, msTaken([] { TIMEINIT(); }));
            longest = std::max(longest, msTaken([] { QCOMPARE(READBYTE(), -1); }));
            longest = std::max(longest, msTaken([] { SENDBYTE(DeviceSimulator::kCmdBurst); }));
            std::this_thread::sleep_for(10ms);
        }
        QVERIFY2(longest < 50, qPrintable(QStringLiteral("a call on the lost line took %1 ms").arg(longest)));

        device.replug();
        device.useConstant(77);
        QElapsedTimer back;
        back.start();
        while (!device.slaveOpen() && back.elapsed() < 3000) {
            TIMEINIT();
            std::this_thread::sleep_for(10ms);
        }
        QVERIFY(device.slaveOpen());
        QCOMPARE(device.lineSettings()->stopBits, 2);
        QCOMPARE(runStartCycle(), QList<int>(kStartCycleSampleCount, 77));

        const QStringList told = err.lines();
        QCOMPARE(linesContaining(told, QStringLiteral("the line is lost")), 1);
        QCOMPARE(linesContaining(told, QStringLiteral("the line is back")), 1);
        QVERIFY2(told.first().contains(m_line->folder.filePath(QStringLiteral("COM4"))), qPrintable(told.first()));
        const QStringList lines = fileLines(tracePath);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(" LOST COM4$"))).size(), 1);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(" BACK COM4$"))).size(), 1);
    }

    // While another program holds the device that came back, the reopen is refused like any
    // busy open, quietly, and tried again until the device is free.
    void reopenWaitsForABusyDevice()
    {
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", QByteArray::number(kLoadProofReadWaitMs));
        DeviceSimulator &device = m_line->device;
        CapturedStderr err;
        const int other = lostThenTakenByAnotherProgram(device);
        QVERIFY(other >= 0);
        device.clearReceived();
        for (int i = 0; i < 50; ++i) {
            TIMEINIT();
            SENDBYTE(DeviceSimulator::kCmdBurst);
            std::this_thread::sleep_for(10ms);
        }
        QVERIFY(device.received().empty());

        ::close(other);
        device.useConstant(91);
        QElapsedTimer clock;
        clock.start();
        QList<int> burst;
        while (burst != QList<int>(DeviceSimulator::kBurstSamples, 91) && clock.elapsed() < 3000) {
            TIMEINIT();
            burst = runBurstExchange();
        }
        QCOMPARE(burst, QList<int>(DeviceSimulator::kBurstSamples, 91));
        const QStringList told = err.lines();
        QCOMPARE(told.size(), 2);
        QCOMPARE(linesContaining(told, QStringLiteral("the line is back")), 1);
    }

    // While the device that came back is held by another program, the library tries it again
    // no more often than every 200 ms, however often it is called.
    void busyDeviceIsTriedAtMostEvery200Ms()
    {
        DeviceSimulator &device = m_line->device;
        CapturedStderr quiet;
        const int other = lostThenTakenByAnotherProgram(device);
        QVERIFY(other >= 0);
        const std::string node = device.slavePath();
        OpenCounter counter(node);
        if (!counter.watching())
            QSKIP("inotify cannot watch the terminal's node here");
        QElapsedTimer clock;
        clock.start();
        int calls = 0;
        while (clock.elapsed() < 1000) {
            TIMEINIT();
            SENDBYTE(DeviceSimulator::kCmdBurst);
            READBYTE();
            calls += 3;
            std::this_thread::sleep_for(2ms);
        }
        const qint64 spent = clock.elapsed();
        ::close(other);
        const int opens = counter.opens();
        QVERIFY2(calls > 100, qPrintable(QString::number(calls)));
        QVERIFY2(opens != -1, "more opens than inotify could count");
        QVERIFY2(opens >= 1, "the device was never tried");
        QVERIFY2(opens <= spent / 200 + 1, qPrintable(QStringLiteral("%1 opens in %2 ms").arg(opens).arg(spent)));
    }

    // A read that itself brings the line back must not give a byte that waited in the
    // terminal from before the return.
    void reopenedLineKeepsNothingFromBefore()
    {
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", QByteArray::number(kLoadProofReadWaitMs));
        DeviceSimulator &device = m_line->device;
        CapturedStderr quiet;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        device.unplug();
        QCOMPARE(READBYTE(), -1);
        device.replug();
        std::this_thread::sleep_for(250ms); // the next call may try the line again
        const std::size_t before = device.sentCount();
        device.sendUnasked({42, 43, 44}); // on its way as the line comes back
        QCOMPARE(device.sentCount(), before + 3);
        QCOMPARE(READBYTE(), -1);
        QVERIFY(device.waitForSlaveOpen(true, 2s)); // that read brought the line back
        // And the line is in step: the next exchange reads the device.
        device.useConstant(61);
        QCOMPARE(runStartCycle(), QList<int>(kStartCycleSampleCount, 61));
    }

    // COM4 mapped straight to a pseudo-terminal: its far end gone, the kernel gives its number
    // to the next terminal any program opens. The library leaves that stranger alone: it never
    // opens, flushes, sets or writes to it, and says once why the line stays lost.
    void strangerAtTheMappedNodeIsLeftAlone()
    {
        auto device = std::make_unique<DeviceSimulator>();
        const std::string node = device->slavePath();
        ScopedEnv com4("ELEXS_COM4", QByteArray::fromStdString(node));
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        device.reset();
        QCOMPARE(READBYTE(), -1); // the hangup: the line is let go, and its number with it

        std::vector<devsim::PseudoTerminal> terminals; // other programs' terminals, one at the node
        while (terminals.size() < 64 && (terminals.empty() || terminals.back().slavePath() != node))
            terminals.push_back(devsim::PseudoTerminal::open());
        if (terminals.back().slavePath() != node)
            QSKIP("another process took the terminal number first");
        const devsim::PseudoTerminal &stranger = terminals.back();
        OpenCounter counter(node);
        QVERIFY(counter.watching());

        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 700) {
            TIMEINIT();
            SENDBYTE(DeviceSimulator::kCmdStart);
            QCOMPARE(READBYTE(), -1);
            std::this_thread::sleep_for(10ms);
        }
        QCOMPARE(counter.opens(), 0);
        char byte;
        QVERIFY(::read(stranger.master(), &byte, 1) <= 0);
        const QStringList told = err.lines();
        QCOMPARE(linesContaining(told, QStringLiteral("the line stays lost")), 1);
        QCOMPARE(linesContaining(told, QStringLiteral("the line is back")), 0);
    }

    // With standard input closed, the next descriptor the process opens is 0; the port never
    // is, or whatever is written to standard input, output or error would go down the line.
    void portIsNeverOnAStandardDescriptor()
    {
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", QByteArray::number(kLoadProofReadWaitMs));
        const int savedInput = ::dup(STDIN_FILENO);
        ::close(STDIN_FILENO);
        const int16_t opened = OPENCOM("COM4:38400,N,8,2");
        const int free0 = ::open("/dev/null", O_RDONLY); // what the port would have taken
        ::dup2(savedInput, STDIN_FILENO);
        ::close(savedInput);
        QCOMPARE(opened, 1);
        QCOMPARE(free0, STDIN_FILENO);
        ::close(free0 == STDIN_FILENO ? -1 : free0);
        m_line->device.useConstant(12);
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QCOMPARE(readBytes(DeviceSimulator::kBurstSamples), QList<int>(DeviceSimulator::kBurstSamples, 12));
    }

    // A cable with a loose contact: the first loss and return are told, later ones only go to
    // the line log (a summary line comes at most once a minute).
    void flappingLineIsToldOnce()
    {
        const QString tracePath = m_line->folder.filePath(QStringLiteral("trace"));
        ScopedEnv trace("ELEXS_TRACE", tracePath.toLocal8Bit());
        DeviceSimulator &device = m_line->device;
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        for (int flap = 0; flap < 4; ++flap) {
            device.unplug();
            QCOMPARE(READBYTE(), -1);
            QVERIFY(replugAndWaitForReopen(device));
        }
        const QStringList told = err.lines();
        QCOMPARE(told.size(), 2);
        QCOMPARE(linesContaining(told, QStringLiteral("the line is lost")), 1);
        QCOMPARE(linesContaining(told, QStringLiteral("the line is back")), 1);
        const QStringList lines = fileLines(tracePath);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(" LOST COM4$"))).size(), 4);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(" BACK COM4$"))).size(), 4);
    }

    void closeEndsTheRetrying()
    {
        DeviceSimulator &device = m_line->device;
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        device.unplug();
        QCOMPARE(READBYTE(), -1);
        CLOSECOM();
        device.replug();
        const int opensBefore = device.slaveOpenCount();
        for (int i = 0; i < 40; ++i) {
            TIMEINIT();
            SENDBYTE(DeviceSimulator::kCmdBurst);
            QCOMPARE(READBYTE(), -1);
            std::this_thread::sleep_for(10ms);
        }
        QCOMPARE(device.slaveOpenCount(), opensBefore);
        QCOMPARE(linesContaining(err.lines(), QStringLiteral("the line is back")), 0);
    }

    // A far end that takes no more bytes: once one write has given up, the next ones return at
    // once, so a whole Start cycle ends within the bound of a silent line; when the far end reads
    // again, bytes go out again.
    void stuckLineHoldsNoCaller()
    {
        ScopedEnv defaultWait("ELEXS_READ_TIMEOUT_MS", QByteArray());
        DeviceSimulator &device = m_line->device;
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        device.setReading(false);
        // Filled until a write gives up, as the library tells: a write held as long by a busy
        // machine went out, and counts among the bytes sent. The line fills in well under a
        // second.
        std::size_t sent = 0;
        qint64 held = 0;
        bool stuck = false;
        QElapsedTimer filling;
        filling.start();
        while (sent < 200000 && filling.elapsed() < 10000) {
            held = msTaken([] { SENDBYTE(DeviceSimulator::kCmdAck); });
            stuck = held >= 20 && err.soFar().contains(QLatin1String("the line takes no bytes"));
            if (stuck)
                break;
            ++sent;
        }
        QVERIFY2(stuck, "the line never filled up, or the write that gave up was not told");
        QVERIFY2(held < 500, qPrintable(QStringLiteral("the first held write took %1 ms").arg(held)));

        const qint64 cycle = msTaken([] { runStartCycle(); });
        QVERIFY2(cycle < 2000, qPrintable(QStringLiteral("a Start cycle on the stuck line took %1 ms").arg(cycle)));

        device.setReading(true);
        QVERIFY(device.waitForReceived(sent, 5s));
        std::this_thread::sleep_for(50ms);
        device.clearReceived();
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QVERIFY(device.waitForReceived(1, 2s));
        QCOMPARE(device.receivedValues(), std::vector<uint8_t>{DeviceSimulator::kCmdBurst});
        const QStringList told = err.lines();
        QCOMPARE(linesContaining(told, QStringLiteral("the line takes no bytes")), 1);
        QCOMPARE(linesContaining(told, QStringLiteral("the line takes bytes again")), 1);
    }

    // The line fills up while the library does not know it yet, and a Start cycle begins: the
    // one write that finds no room is held no longer than the stuck-line bound, and the cycle
    // ends within the bound of a silent line.
    void lineGettingStuckDuringACycle()
    {
        ScopedEnv defaultWait("ELEXS_READ_TIMEOUT_MS", QByteArray());
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        m_line->device.setReading(false);
        // Another writer on the same terminal fills its output (root is not kept off by the
        // exclusive hold, and the lock binds only those who ask for it).
        const int filler = ::open(m_line->device.slavePath().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(filler >= 0);
        // The kernel moves what waits on to the far end's side in the background, making room
        // again for a moment: filled until a look a while later finds no room at all.
        const char byte = 0;
        for (int written = 1, rounds = 0; written > 0 && rounds < 100; ++rounds) {
            written = 0;
            while (::write(filler, &byte, 1) == 1)
                ++written;
            std::this_thread::sleep_for(20ms);
        }
        QVERIFY(::write(filler, &byte, 1) < 0 && errno == EAGAIN);
        ::close(filler);

        CapturedStderr err;
        qint64 longestWrite = 0;
        const qint64 cycle = msTaken([&] {
            TIMEINIT();
            longestWrite = std::max(longestWrite, msTaken([] { SENDBYTE(DeviceSimulator::kCmdStart); }));
            DELAY(200);
            longestWrite = std::max(longestWrite, msTaken([] { SENDBYTE(DeviceSimulator::kCmdStart); }));
            for (int i = 0; i < DeviceSimulator::kStartSamples; ++i) {
                READBYTE();
                longestWrite = std::max(longestWrite, msTaken([] { SENDBYTE(DeviceSimulator::kCmdAck); }));
            }
            runBurstExchange();
        });
        QCOMPARE(linesContaining(err.lines(), QStringLiteral("the line takes no bytes")), 1);
        QVERIFY2(longestWrite < 500, qPrintable(QStringLiteral("a write was held %1 ms").arg(longestWrite)));
        QVERIFY2(cycle < 2000, qPrintable(QStringLiteral("the Start cycle took %1 ms").arg(cycle)));
    }

private:
    std::unique_ptr<LinkedDevice> m_line;
};

QTEST_GUILESS_MAIN(TestElexsLineFaults)
#include "test_elexs_line_faults.moc"
