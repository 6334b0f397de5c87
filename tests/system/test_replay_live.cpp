// A recorded session played back: the simulator answers as the recorded device did, the real
// window runs the same clicks, and its own line log and readouts come out as the recording's.
#include "LiveRig.h"
#include "ReplayPlayer.h"
#include "ReplayScript.h"
#include "ScopedEnv.h"

#include "LineLog.h"

#include <thread>

using namespace std::chrono_literals;

namespace {

// The calls of a line log in order, as the log writes them, times and events left out: what a
// replay must reproduce (stale counts and where a lost line comes back depend on timing below a
// millisecond, so the events may differ).
QStringList callsOf(const QString &log)
{
    QStringList calls;
    linelog::LineReader reader({log.toStdString()});
    linelog::SourcedLine line;
    while (reader.next(&line)) {
        if (!linelog::isCall(line.line.word))
            continue;
        QString text = QString::fromLatin1(linelog::wordName(line.line.word));
        if (!line.line.argument.empty())
            text += QLatin1Char(' ') + QString::fromStdString(line.line.argument);
        if (line.line.word == linelog::Word::ReadByte || line.line.word == linelog::Word::OpenCom)
            text += QStringLiteral(" -> %1").arg(line.line.value);
        calls << text;
    }
    return calls;
}

int countOf(const QStringList &calls, const QString &call)
{
    return int(calls.count(call));
}

// Whether a log has this event line.
bool hasEvent(const QString &log, linelog::Word word)
{
    linelog::LineReader reader({log.toStdString()});
    linelog::SourcedLine line;
    while (reader.next(&line)) {
        if (line.line.word == word)
            return true;
    }
    return false;
}

std::vector<uint8_t> knownSamples()
{
    std::vector<uint8_t> values;
    for (int v = 10; v < 250; ++v)
        values.push_back(uint8_t(v));
    return values;
}

// The operator's session: a Start, a Start whose last start sample comes 0.6 s late (its burst
// behind it), barley, wheat, a
// Start on a pulled cable, and one after it is back. faults is the recorded device, whose faults
// the test causes; on a replay the log has them, and the clicks and pauses are the same.
QStringList runSession(LiveRig &rig, devsim::DeviceSimulator *faults)
{
    Velorin &w = *rig.window;
    QStringList readouts;
    const auto click = [&](QPushButton *button) {
        rig.click(button);
        w.pollTimer()->stop(); // a crop button turns Auto on; the session has no polling
        readouts << w.leftReadout()->text() + QStringLiteral(" / ") + w.rightReadout()->text();
    };
    click(w.startButton());
    if (faults)
        faults->answerOneStartSampleLate(22, 600ms);
    click(w.startButton());
    std::this_thread::sleep_for(800ms); // the late answers come in, to be dropped as stale
    click(w.cropButton(CROP_BARLEY));
    click(w.cropButton(CROP_WHEAT));
    std::this_thread::sleep_for(100ms);
    if (faults)
        faults->unplug();
    click(w.startButton());
    std::this_thread::sleep_for(500ms);
    if (faults)
        faults->replug();
    std::this_thread::sleep_for(400ms); // longer than the library waits between its looks
    click(w.startButton());
    return readouts;
}

devsim::ReplayScript loadScript(const QString &log)
{
    devsim::ReplayScript script = devsim::loadReplayScript({log.toStdString()}, {}, [](const std::string &problem) {
        QFAIL(problem.c_str());
    });
    return script;
}

} // namespace

class ReplayLiveTest : public QObject {
    Q_OBJECT

private slots:
    void replayGivesTheRecordedSessionAgain_data();
    void replayGivesTheRecordedSessionAgain();
    void autoPollingReplayedUnderAuto();

private:
    QTemporaryDir m_folder;
};

void ReplayLiveTest::replayGivesTheRecordedSessionAgain_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("at the log's pace") << 1.0;
    QTest::newRow("as fast as the program reads") << 0.0;
}

void ReplayLiveTest::replayGivesTheRecordedSessionAgain()
{
    QFETCH(double, speed);
    const QString recorded = m_folder.filePath(QStringLiteral("recorded-%1.log").arg(speed));
    const QString replayed = m_folder.filePath(QStringLiteral("replayed-%1.log").arg(speed));

    QStringList recordedReadouts;
    {
        ScopedEnv trace("ELEXS_TRACE", recorded.toLocal8Bit());
        LiveRig rig;
        rig.com4->useValues(knownSamples());
        rig.start();
        recordedReadouts = runSession(rig, rig.com4.get());
    }
    const QStringList recordedCalls = callsOf(recorded);
    // The session has what it is meant to have, or the comparison below proves little.
    QVERIFY(hasEvent(recorded, linelog::Word::Stale));
    QVERIFY(hasEvent(recorded, linelog::Word::Lost));
    QVERIFY(hasEvent(recorded, linelog::Word::Back));
    QVERIFY(countOf(recordedCalls, QStringLiteral("READBYTE -> -1")) >= 21 + 43);
    QCOMPARE(recordedReadouts.size(), 6);

    const devsim::ReplayScript script = loadScript(recorded);
    QCOMPARE(script.port, std::string("COM4"));
    QStringList told;
    QStringList replayedReadouts;
    {
        ScopedEnv trace("ELEXS_TRACE", replayed.toLocal8Bit());
        LiveRig rig;
        devsim::ReplaySettings settings;
        settings.speed = speed;
        settings.tell = [&](const std::string &message) { told << QString::fromStdString(message); };
        devsim::ReplayPlayer player(*rig.com4, script, settings);
        rig.start();
        replayedReadouts = runSession(rig, nullptr);
        QVERIFY(player.waitUntilFinished(5000ms));
        QCOMPARE(player.figures().mismatches, std::size_t{0});
        rig.window.reset(); // the port closes while the replay still plays
    }
    QCOMPARE(told, QStringList());
    QCOMPARE(callsOf(replayed), recordedCalls);
    QCOMPARE(replayedReadouts, recordedReadouts);
    // The late answer spoils its exchange again, and is dropped again.
    QVERIFY(hasEvent(replayed, linelog::Word::Stale));
    QVERIFY(hasEvent(replayed, linelog::Word::Lost));
    QVERIFY(hasEvent(replayed, linelog::Word::Back));
}

void ReplayLiveTest::autoPollingReplayedUnderAuto()
{
    const QString recorded = m_folder.filePath(QStringLiteral("auto-recorded.log"));
    const QString replayed = m_folder.filePath(QStringLiteral("auto-replayed.log"));
    {
        ScopedEnv trace("ELEXS_TRACE", recorded.toLocal8Bit());
        LiveRig rig;
        rig.com4->useValues(knownSamples());
        Velorin &w = rig.start();
        rig.click(w.autoButton());
        QTest::qWait(2200);
    }
    const devsim::ReplayScript script = loadScript(recorded);
    QVERIFY2(script.exchanges.size() >= 3, qPrintable(QString::number(script.exchanges.size())));
    {
        ScopedEnv trace("ELEXS_TRACE", replayed.toLocal8Bit());
        LiveRig rig;
        devsim::ReplaySettings settings;
        settings.speed = 0;
        devsim::ReplayPlayer player(*rig.com4, script, settings);
        Velorin &w = rig.start();
        rig.click(w.autoButton());
        QTest::qWait(2200);
        QCOMPARE(player.figures().mismatches, std::size_t{0});
    }
    // The polls of both runs are paced by the program's own timer, so their numbers may differ
    // by one; every poll of the shorter run matches.
    const QStringList recordedCalls = callsOf(recorded);
    const QStringList replayedCalls = callsOf(replayed);
    const int cycleCalls = 4 + 2 * 23 + 1 + 20;
    const int common = (std::min(recordedCalls.size(), replayedCalls.size()) - 2) / cycleCalls * cycleCalls;
    QVERIFY(common >= 2 * cycleCalls);
    QCOMPARE(replayedCalls.mid(0, common + 1), recordedCalls.mid(0, common + 1));
}

QTEST_MAIN(ReplayLiveTest)
#include "test_replay_live.moc"
