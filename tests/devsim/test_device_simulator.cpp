// The simulated device, driven through the real serial-link library as the program drives it.
#include "DeviceSimulator.h"
#include "ElexsTestSupport.h"
#include "elexs.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <numeric>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

namespace {

// Runs a simulated serial device and the serial-link library against each other in one process. A
// test sends command bytes and reads answers through the library, then looks at the device's own
// logs and counters to see the same traffic from the other end. init() gives each test a new
// device and an open port, so counts start anew, and cleanup() takes them down in reverse. A read
// that returns -1 got no answer; several tests use one both to check for silence and to give the
// device time to act.
QList<int> iota(int from, int count)
{
    QList<int> values;
    for (int i = 0; i < count; ++i)
        values.append(from + i);
    return values;
}

} // namespace

class TestDeviceSimulator : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_line = std::make_unique<LinkedDevice>();
        // Set before the port is opened. Reads that expect silence sit through this wait, so a
        // long one slows the tests; a test that needs another wait, as floodsComeUnasked() does,
        // sets its own and opens the port again.
        m_timeout = std::make_unique<ScopedEnv>("ELEXS_READ_TIMEOUT_MS", "200");
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        // From here on the device stamps each byte the moment it comes.
        QVERIFY(m_line->device.waitForSlaveOpen(true, 1s));
    }
    // Closes the port while the device still exists, then drops the read wait, then the device.
    // This runs after failed tests too, and after tests that closed the port themselves, so
    // CLOSECOM has to bear a second call.
    void cleanup()
    {
        CLOSECOM();
        m_timeout.reset();
        m_line.reset();
    }

    void startExchangeGivesTwentyThreeSamplesThenBurstTwenty()
    {
        // Thirty different values, more than the 23 the Start exchange takes but fewer than the 43
        // of both exchanges together, so the burst has to run over the end of the list.
        std::vector<uint8_t> values;
        for (int v = 1; v <= 30; ++v)
            values.push_back(static_cast<uint8_t>(v));
        m_line->device.useValues(values);

        const auto began = std::chrono::steady_clock::now();
        TIMEINIT();
        SENDBYTE(DeviceSimulator::kCmdStart);
        DELAY(10);
        SENDBYTE(DeviceSimulator::kCmdStart);
        QList<int> start;
        // Each read is followed by an acknowledgement that asks for the next sample, so 23 are
        // sent although the first sample came from the two Start bytes alone.
        for (int i = 0; i < DeviceSimulator::kStartSamples; ++i) {
            start.append(READBYTE());
            SENDBYTE(DeviceSimulator::kCmdAck);
        }
        QCOMPARE(start, iota(1, 23));
        // Gives a wrongly sent 24th sample time to show up in the count before it is checked.
        QTest::qWait(50);
        QCOMPARE(m_line->device.sentCount(), std::size_t(23)); // the 23rd acknowledgement asks for nothing more

        SENDBYTE(DeviceSimulator::kCmdBurst);
        // The Start exchange used 1 to 23, so the burst goes on with the 7 values 24 to 30 and
        // then the 13 values 1 to 13, which makes its 20.
        QCOMPARE(readBytes(DeviceSimulator::kBurstSamples), iota(24, 7) + iota(1, 13)); // the list comes round again
        QCOMPARE(READBYTE(), -1);

        const std::vector<uint8_t> commands = startCycleBytes();
        // A byte sent is not yet a byte received, so the log is compared only once it holds the
        // whole cycle: two Starts, 23 acknowledgements and one burst command, 26 bytes.
        QVERIFY(m_line->device.waitForReceived(commands.size(), 1s));
        const auto ended = std::chrono::steady_clock::now();
        QCOMPARE(m_line->device.receivedValues(), commands);
        const auto received = m_line->device.received();
        // The device's stamps must come from the same steady clock as began and ended, or this
        // comparison means nothing.
        QVERIFY(received.front().at >= began && received.back().at <= ended);
        for (std::size_t i = 1; i < received.size(); ++i)
            QVERIFY(received[i].at >= received[i - 1].at);
    }

    void onlyTwoStartsInARowWakeTheDevice_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The length is given in each row because some rows hold zero bytes, at which a plain C
        // string would end.
        QTest::newRow("one start") << QByteArray("\x01", 1);
        QTest::newRow("start, ack, start") << QByteArray("\x01\x00\x01", 3);
        QTest::newRow("start, crop, start") << QByteArray("\x01\x0a\x01", 3);
        QTest::newRow("crop codes") << QByteArray("\x0a\x14\x1e\x28\x32", 5);
        QTest::newRow("acks alone") << QByteArray("\x00\x00\x00", 3);
    }
    void onlyTwoStartsInARowWakeTheDevice()
    {
        QFETCH(QByteArray, bytes);
        for (const char byte : bytes)
            SENDBYTE(static_cast<uint8_t>(byte));
        // Waits out the whole read timeout, so an answer to any of the bytes would have been read
        // here. The checks below then show that the device did get the bytes, in order, and chose
        // to stay silent.
        QCOMPARE(READBYTE(), -1);
        QVERIFY(m_line->device.waitForReceived(static_cast<std::size_t>(bytes.size()), 1s));
        QCOMPARE(m_line->device.receivedValues(),
                 std::vector<uint8_t>(bytes.constData(), bytes.constData() + bytes.size()));
        QCOMPARE(m_line->device.sentCount(), std::size_t{0});
    }

    void defaultWaveformStaysInTheTraceBand()
    {
        QList<int> values;
        // Three bursts make 60 samples. A missing answer reads as -1, which falls outside the band
        // and fails too; the last check rules out a flat line.
        for (int burst = 0; burst < 3; ++burst) {
            SENDBYTE(DeviceSimulator::kCmdBurst);
            values += readBytes(DeviceSimulator::kBurstSamples);
        }
        for (int value : values)
            QVERIFY2(value >= 245 && value <= 255, qPrintable(QString::number(value)));
        QVERIFY(*std::min_element(values.begin(), values.end()) <
                *std::max_element(values.begin(), values.end()));
    }

    void constantAndSilentModes()
    {
        m_line->device.useConstant(77);
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QCOMPARE(readBytes(DeviceSimulator::kBurstSamples), QList<int>(DeviceSimulator::kBurstSamples, 77));

        m_line->device.setSilent(true);
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QCOMPARE(READBYTE(), -1);
        // Silence stops the answers, not the listening: both burst commands, the answered one and
        // the unanswered one, must be in the received log.
        QVERIFY(m_line->device.waitForReceived(2, 1s));
        QCOMPARE(m_line->device.receivedValues(), (std::vector<uint8_t>{3, 3}));
    }

    void deviceSeesThePortOpenAndClose()
    {
        QVERIFY(m_line->device.waitForSlaveOpen(true, 1s));
        // The one open counted so far is the one made by init().
        QCOMPARE(m_line->device.slaveOpenCount(), 1);
        CLOSECOM();
        QVERIFY(m_line->device.waitForSlaveOpen(false, 1s));
        QCOMPARE(m_line->device.slaveCloseCount(), 1);
        QCOMPARE(OPENCOM("COM4:38400,N,8,1"), 1);
        QVERIFY(m_line->device.waitForSlaveOpen(true, 1s));
        QCOMPARE(m_line->device.slaveOpenCount(), 2);
        // init() opened with 2 stop bits, so a 1 here shows that the device reports the settings
        // of the latest open and not those of the first.
        QCOMPARE(m_line->device.lineSettings()->stopBits, 1);
    }

    void garbageComesBesidesTheAnswers()
    {
        m_line->device.useConstant(250);
        m_line->device.setGarbage(true);
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QList<int> values;
        // Reads until a timeout, since the number of extra bytes is not fixed: one to three may
        // follow, and the burst's own 20 must come first and unbroken.
        for (int value = READBYTE(); value != -1; value = READBYTE())
            values.append(value);
        QVERIFY2(values.size() > 20 && values.size() <= 23, qPrintable(QString::number(values.size())));
        QCOMPARE(values.mid(0, 20), QList<int>(DeviceSimulator::kBurstSamples, 250));
    }

    void floodsComeUnasked()
    {
        // Lives until the end of the function, before cleanup() drops the 200 ms one, so the two
        // settings end innermost first.
        ScopedEnv longWait("ELEXS_READ_TIMEOUT_MS", "3000");
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        m_line->device.setGarbage(true, true);
        QVERIFY(READBYTE() != -1);
        QTRY_VERIFY(m_line->device.sentCount() >= 200);
        // Nothing was sent, so the 200 bytes and more cannot be answers to a command.
        QVERIFY(m_line->device.received().empty());
    }

    // Paced, nothing comes back sooner than on the wire: every byte the program sent must be
    // whole before the burst it asks for starts, and each of the burst's 20 bytes takes its
    // time too.
    void pacedBurstTakesTheLineTime_data()
    {
        QTest::addColumn<int>("cropCodesBefore");
        QTest::newRow("burst asked alone") << 0;
        QTest::newRow("burst behind a whole crop command") << 23;
    }
    void pacedBurstTakesTheLineTime()
    {
        QFETCH(int, cropCodesBefore);
        m_line->device.useConstant(251);
        m_line->device.setPaced(true);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < cropCodesBefore; ++i)
            SENDBYTE(30);
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QCOMPARE(readBytes(DeviceSimulator::kBurstSamples), QList<int>(DeviceSimulator::kBurstSamples, 251));
        // One period for each byte in either direction: 0 + 1 + 20 = 21 for the burst alone, 23 +
        // 1 + 20 = 44 behind a crop command. The count is compared with nanoseconds below, so
        // kBytePeriod must be in that unit. Only the lower bound is checked, as a busy machine may
        // take longer.
        const auto lineTime = (cropCodesBefore + 1 + DeviceSimulator::kBurstSamples) * DeviceSimulator::kBytePeriod;
        QVERIFY2(clock.nsecsElapsed() >= lineTime.count(),
                 qPrintable(QString::number(clock.nsecsElapsed()) + " ns"));
    }

    // Behind an FTDI-style adapter the answers reach the program at its latency timer's ticks,
    // the first a latency after the timer was set, also when they were there long before; a
    // backlog of 62 bytes goes at once, a full packet, and the rest at a later tick. The
    // longest timer puts every answer here, paced or not, far ahead of its first tick.
    void latencyHandsAnswersOnInPieces_data()
    {
        QTest::addColumn<bool>("paced");
        QTest::addColumn<int>("bursts"); // asked for at once
        QTest::addColumn<QList<int>>("pieces"); // the bytes of each, in order
        QTest::newRow("a burst, paced") << true << 1 << QList<int>{20};
        QTest::newRow("a burst") << false << 1 << QList<int>{20};
        QTest::newRow("four bursts, paced") << true << 4 << QList<int>{62, 18};
        QTest::newRow("four bursts") << false << 4 << QList<int>{62, 18};
    }
    void latencyHandsAnswersOnInPieces()
    {
        QFETCH(bool, paced);
        QFETCH(int, bursts);
        QFETCH(QList<int>, pieces);
        constexpr auto kLatency = 255ms;
        ScopedEnv longWait("ELEXS_READ_TIMEOUT_MS", "1000");
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        DeviceSimulator &device = m_line->device;
        device.useConstant(251);
        device.setPaced(paced);
        const auto timerSet = std::chrono::steady_clock::now();
        device.setAdapterLatency(kLatency);
        for (int burst = 0; burst < bursts; ++burst)
            SENDBYTE(DeviceSimulator::kCmdBurst);
        QCOMPARE(readBytes(bursts * DeviceSimulator::kBurstSamples), QList<int>(bursts * DeviceSimulator::kBurstSamples, 251));
        QList<int> sizes;
        std::chrono::steady_clock::time_point last{};
        for (const devsim::SentByte &byte : device.sent()) {
            if (sizes.isEmpty() || byte.at != last) {
                sizes << 0;
                last = byte.at;
                // Stamped once its write has returned: never before the tick it waited for; a
                // full packet, some 20 ms of the line at most, long before it.
                const bool packet = pieces.at(sizes.size() - 1) == int(DeviceSimulator::kAdapterPacket);
                QVERIFY2(packet ? byte.at < timerSet + kLatency : byte.at >= timerSet + kLatency,
                         qPrintable(QString::number((byte.at - timerSet).count()) + " ns after the timer was set"));
            }
            ++sizes.back();
        }
        QCOMPARE(sizes, pieces);
    }

    void unplugAndReplugThroughTheLink()
    {
        // init() left the port open on its own device; it has to be free before COM4 is pointed at
        // the link below.
        CLOSECOM();
        QTemporaryDir folder;
        const QString link = folder.filePath(QStringLiteral("COM4"));
        {
            DeviceSimulator device(link.toStdString());
            QCOMPARE(QFileInfo(link).symLinkTarget(), QString::fromStdString(device.slavePath()));
            ScopedEnv port("ELEXS_COM4", link.toLocal8Bit());
            device.useConstant(99);
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

            // The very first byte received pulls the plug, so the burst command that follows gets
            // no answer.
            device.unplugAfter(1);
            SENDBYTE(DeviceSimulator::kCmdBurst);
            QCOMPARE(READBYTE(), -1);
            QVERIFY(device.unplugged());
            QVERIFY(!device.lineSettings());
            CLOSECOM();

            CapturedStderr quiet;
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 0); // nothing at the end of the link
            device.replug();
            // The path is asked for again because the terminal after a replug need not be the
            // earlier one.
            QCOMPARE(QFileInfo(link).symLinkTarget(), QString::fromStdString(device.slavePath()));
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
            SENDBYTE(DeviceSimulator::kCmdBurst);
            QCOMPARE(readBytes(DeviceSimulator::kBurstSamples), QList<int>(DeviceSimulator::kBurstSamples, 99));
            CLOSECOM();
        }
        // The block above has ended the device. exists() follows a link and is also false for one
        // that points nowhere, so isSymLink() is needed to show that the link itself is gone.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    }

    // An old simulator, unplugged, ended after a new one took its link name: the new one's link
    // stays, though the kernel will mostly have given the new terminal the old one's number.
    void endingAnUnpluggedSimulatorLeavesAnotherOnesLink()
    {
        QTemporaryDir folder;
        const QString link = folder.filePath(QStringLiteral("COM4"));
        auto old = std::make_unique<DeviceSimulator>(link.toStdString());
        old->unplug();
        QVERIFY(!QFileInfo(link).isSymLink());
        DeviceSimulator fresh(link.toStdString());
        // Must come after the new simulator has taken the name, since it is this destructor that
        // could remove the wrong link.
        old.reset();
        QCOMPARE(QFileInfo(link).symLinkTarget(), QString::fromStdString(fresh.slavePath()));
    }

    // The fault modes for late and lost answers, as the sent log shows them: what each byte
    // answered, and nothing for a sample lost on the line.
    void sentLogTellsWhatEachByteAnswered()
    {
        DeviceSimulator &device = m_line->device;
        device.useConstant(9);
        // Positions count from 0: the Starts ask for sample 0, the first acknowledgement for
        // sample 1, which is lost, and the second for sample 2. With a constant source the values
        // read cannot tell these apart, only the log can.
        device.loseOneStartSample(1);
        TIMEINIT();
        SENDBYTE(DeviceSimulator::kCmdStart);
        SENDBYTE(DeviceSimulator::kCmdStart);
        QCOMPARE(READBYTE(), 9);
        SENDBYTE(DeviceSimulator::kCmdAck);
        SENDBYTE(DeviceSimulator::kCmdAck);
        QCOMPARE(READBYTE(), 9);
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QCOMPARE(readBytes(DeviceSimulator::kBurstSamples), QList<int>(DeviceSimulator::kBurstSamples, 9));
        QList<QPair<int, int>> answered;
        for (const devsim::SentByte &byte : device.sent())
            answered << qMakePair(byte.exchange, byte.position);
        // Position 1 stays a gap and sample 2 keeps its number. The burst is exchange 2 with
        // positions 0 to 19, so 22 entries are expected in all.
        QList<QPair<int, int>> expected{{1, 0}, {1, 2}};
        for (int i = 0; i < DeviceSimulator::kBurstSamples; ++i)
            expected << qMakePair(2, i);
        QCOMPARE(answered, expected);
    }

private:
    std::unique_ptr<LinkedDevice> m_line;
    std::unique_ptr<ScopedEnv> m_timeout;
};

// Makes a main() with no GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestDeviceSimulator)
#include "test_device_simulator.moc"
