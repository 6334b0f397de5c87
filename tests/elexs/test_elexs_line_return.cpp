// A line that opens or comes back after the cable was out starts clean, by two defences of its
// own: what waited in the terminal from before is flushed, and what the device sends before the
// first command is dropped (the device only ever answers a command). Each is shown here where
// the other cannot stand in for it.
#include "ElexsTestSupport.h"
#include "TestFiles.h"

#include <QRegularExpression>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

namespace {

const std::vector<uint8_t> kBytesOfItsOwn{42, 43, 44};

// The line log's lines from the first one that contains text on.
QStringList linesFrom(const QStringList &lines, const QString &text)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(text))
            return lines.mid(i);
    }
    return {};
}

// COM4 opened and the device pulled: the read that finds it gone gives -1.
bool openedAndLost(DeviceSimulator &device)
{
    if (OPENCOM("COM4:38400,N,8,2") != 1)
        return false;
    device.unplug();
    return READBYTE() == -1;
}

} // namespace

class TestElexsLineReturn : public QObject {
    Q_OBJECT

private slots:
    void init() { m_line = std::make_unique<LinkedDevice>(); }
    void cleanup()
    {
        CLOSECOM();
        m_line.reset();
    }

    // Bytes wait in the terminal before the port is opened, or before the line comes back (noise
    // of a device powering up, what it sent as the cable went): the first Start cycle reads the
    // device's samples, and its exchanges count no stale byte, which velorin-log would show as a
    // fault of that cycle.
    void whatWaitedBeforeTheOpenIsFlushed_data()
    {
        QTest::addColumn<bool>("lineComesBack");
        QTest::newRow("the port opened") << false;
        QTest::newRow("the line back") << true;
    }
    void whatWaitedBeforeTheOpenIsFlushed()
    {
        QFETCH(bool, lineComesBack);
        const QString tracePath = m_line->folder.filePath(QStringLiteral("trace"));
        ScopedEnv trace("ELEXS_TRACE", tracePath.toLocal8Bit());
        DeviceSimulator &device = m_line->device;
        CapturedStderr quiet;
        if (lineComesBack) {
            QVERIFY(openedAndLost(device));
            device.replug();
            device.sendUnasked(kBytesOfItsOwn);
            QVERIFY(waitForReopen(device));
        } else {
            device.sendUnasked(kBytesOfItsOwn);
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        }
        device.useConstant(61);
        QCOMPARE(runStartCycle(), QList<int>(kStartCycleSampleCount, 61));

        const QStringList lines =
            linesFrom(fileLines(tracePath), lineComesBack ? QStringLiteral(" BACK COM4") : QStringLiteral(" OPENCOM "));
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^\\d+\\.\\d{6} STALE "))), QStringList());
    }

    // A burst asked for while the line was away; the first of its reads brings the line back, and
    // the device, just plugged in, sends bytes of its own before anything was asked on the line.
    // No read takes them for the burst's samples, and the next exchange reads the device.
    void deviceTalkingBeforeTheFirstCommandIsNotRead()
    {
        DeviceSimulator &device = m_line->device;
        CapturedStderr quiet;
        QVERIFY(openedAndLost(device));
        SENDBYTE(DeviceSimulator::kCmdBurst); // the line is away: nothing goes out
        device.replug();
        std::this_thread::sleep_for(250ms); // the next call may try the line again
        QList<int> burst{READBYTE()};
        QVERIFY(device.waitForSlaveOpen(true, 2s)); // that read brought the line back
        const std::size_t before = device.sentCount();
        device.sendUnasked(kBytesOfItsOwn);
        QCOMPARE(device.sentCount(), before + kBytesOfItsOwn.size());
        std::this_thread::sleep_for(20ms); // on their way through the terminal
        burst += readBytes(DeviceSimulator::kBurstSamples - 1);
        QCOMPARE(burst, QList<int>(DeviceSimulator::kBurstSamples, -1));

        device.useConstant(61);
        QCOMPARE(runStartCycle(), QList<int>(kStartCycleSampleCount, 61));
    }

private:
    // The device plugged in again: calls into the library as a polling program would, until it
    // has the port open; false when it did not within 3 s.
    static bool waitForReopen(DeviceSimulator &device)
    {
        const auto giveUp = std::chrono::steady_clock::now() + 3s;
        while (!device.slaveOpen() && std::chrono::steady_clock::now() < giveUp) {
            TIMEINIT();
            std::this_thread::sleep_for(10ms);
        }
        return device.slaveOpen();
    }

    std::unique_ptr<LinkedDevice> m_line;
};

QTEST_GUILESS_MAIN(TestElexsLineReturn)
#include "test_elexs_line_return.moc"
