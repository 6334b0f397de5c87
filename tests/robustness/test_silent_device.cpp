// A device that takes every byte and never answers, with its port open: each handling still ends
// within a second, the readouts say "no byte" (-1), and with automatic polling on the window
// keeps serving the operator between cycles.
#include "LiveRig.h"
#include "RobustnessSupport.h"

#include <QMetaObject>

#include <atomic>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs work on the window's thread as soon as the thread is free, posting it at the moment the
// device sees the start of a measuring cycle, that is while a cycle holds the window. Gives how
// long the work waited, or -1 if no cycle started within the time.
class PostedDuringACycle {
public:
    PostedDuringACycle(devsim::DeviceSimulator &device, QObject *context, std::function<void()> work)
        : m_state(std::make_shared<State>())
    {
        const std::size_t before = device.received().size();
        m_thread = std::thread([state = m_state, &device, context, work = std::move(work), before] {
            if (!device.waitForReceived(before + 1, 5s))
                return;
            state->posted.start();
            QMetaObject::invokeMethod(context, [state, work] {
                state->waitedMs = state->posted.elapsed();
                work();
            }, Qt::QueuedConnection);
        });
    }
    ~PostedDuringACycle() { m_thread.join(); }
    PostedDuringACycle(const PostedDuringACycle &) = delete;
    PostedDuringACycle &operator=(const PostedDuringACycle &) = delete;

    // Serves events until the work has run; how long it waited in milliseconds, or -1.
    qint64 waitUntilRun(int timeoutMs)
    {
        const bool ran = QTest::qWaitFor([this] { return m_state->waitedMs >= 0; }, timeoutMs);
        return ran ? m_state->waitedMs.load() : -1;
    }

private:
    // Shared with the posted call, which may outlive this when a test fails early.
    struct State {
        QElapsedTimer posted;
        std::atomic<qint64> waitedMs{-1};
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace

class SilentDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void handlingEndsWithinASecondShowingNoByte_data();
    void handlingEndsWithinASecondShowingNoByte();
    void pollingLeavesTheWindowServingClicks();
    void closingDuringPollingReleasesThePort();
};

void SilentDeviceTest::handlingEndsWithinASecondShowingNoByte_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("bytesSent");
    // The Start cycle: 43 reads and the pause of 200 ms between the wake-up bytes.
    QTest::newRow("Start") << "Command1" << int(kStartCycleByteCount);
    // A crop command: 20 reads after 24 bytes sent.
    QTest::newRow("barley") << "Command3" << int(kCropCommandByteCount);
}

void SilentDeviceTest::handlingEndsWithinASecondShowingNoByte()
{
    QFETCH(QString, button);
    QFETCH(int, bytesSent);
    LiveRig rig;
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    rig.com4->setSilent(true);
    auto *pressed = w.findChild<QPushButton *>(button);

    // Twice: the second run starts after a run that found the line silent.
    for (int run = 0; run < 2; ++run) {
        rig.com4->clearReceived();
        const qint64 ms = msTaken([&] { rig.click(pressed); });
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("run %1 held the window %2 ms").arg(run).arg(ms)));
        QCOMPARE(w.leftReadout()->text(), QStringLiteral("-2.000"));
        QCOMPARE(w.rightReadout()->text(), QStringLiteral("-1.000"));
        // The device got every byte of the handling: nothing was cut short.
        QCOMPARE(int(receivedOnce(*rig.com4, bytesSent).size()), bytesSent);
    }
    QCOMPARE(rig.messages, QStringList());
}

void SilentDeviceTest::pollingLeavesTheWindowServingClicks()
{
    LiveRig rig;
    Velorin &w = rig.start();
    rig.com4->setSilent(true);
    rig.click(w.autoButton());
    QVERIFY(w.pollTimer()->isActive());

    // A click on COM4 while a cycle runs is served when that cycle ends: the box unchecks.
    {
        PostedDuringACycle post(*rig.com4, &w, [&] { rig.click(w.com4Box()); });
        const qint64 waited = post.waitUntilRun(5000);
        QVERIFY2(waited >= 0, "the click was never served");
        QVERIFY2(waited < 1500, qPrintable(QStringLiteral("the click waited %1 ms").arg(waited)));
        QCOMPARE(w.checkState(ComBox::Com4), Qt::Unchecked);
    }
    // So is Start, and its own cycle ends within a second.
    {
        qint64 held = -1;
        PostedDuringACycle post(*rig.com4, &w, [&] { held = msTaken([&] { rig.click(w.startButton()); }); });
        const qint64 waited = post.waitUntilRun(5000);
        QVERIFY2(waited >= 0 && waited < 1500, qPrintable(QStringLiteral("Start waited %1 ms").arg(waited)));
        QVERIFY2(held >= 0 && held < 1000, qPrintable(QStringLiteral("Start held the window %1 ms").arg(held)));
    }
    // Polling went on meanwhile, in whole cycles.
    QTest::qWait(800);
    ExchangeCounts counts;
    QVERIFY2(splitIntoExchanges(rig.com4->receivedValues(), counts), "the line carried more than whole cycles");
    QVERIFY2(counts.startCycles >= 3, qPrintable(QString::number(counts.startCycles)));
    QCOMPARE(w.rightReadout()->text(), QStringLiteral("-1.000"));
}

void SilentDeviceTest::closingDuringPollingReleasesThePort()
{
    LiveRig rig;
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    rig.com4->setSilent(true);
    rig.click(w.autoButton());

    PostedDuringACycle post(*rig.com4, &w, [&] { w.close(); });
    const qint64 waited = post.waitUntilRun(5000);
    QVERIFY2(waited >= 0 && waited < 1500, qPrintable(QStringLiteral("closing waited %1 ms").arg(waited)));
    QVERIFY(!w.isVisible());
    QVERIFY(!w.pollTimer()->isActive());
    QVERIFY(rig.com4->waitForSlaveOpen(false, 2s));

    // Nothing more goes out once the window is gone.
    const std::size_t count = rig.com4->received().size();
    QTest::qWait(1200);
    QCOMPARE(rig.com4->received().size(), count);
}

QTEST_MAIN(SilentDeviceTest)
#include "test_silent_device.moc"
