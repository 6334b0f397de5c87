// velorin-devsim --replay, the command: a log played back to the real library, a program that
// leaves the log's path, the end of the log, and --check on a log with faults of its own.
#include "ElexsTestSupport.h"
#include "LogText.h"
#include "TestFiles.h"
#include "elexs.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace {

std::vector<int> run(int from, int count)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(from + i);
    return values;
}

QList<int> listOf(const std::vector<int> &values)
{
    return QList<int>(values.begin(), values.end());
}

// The program's crop command: the code 23 times, then the burst.
QList<int> runCropExchange(int code)
{
    for (int i = 0; i < 23; ++i)
        SENDBYTE(int16_t(code));
    return runBurstExchange();
}

// A session on COM4: a Start cycle, barley, another Start cycle, rye; every value different.
LogText fourExchanges()
{
    LogText log;
    log.open("COM4:38400,N,8,2", 1);
    log.readWait(100);
    log.start(run(1, 23), run(24, 20));  // its SENDBYTE 1 is line 4
    log.crop(10, run(44, 20));           // its first SENDBYTE 10 is line 74
    log.start(run(64, 23), run(87, 20)); // its first SENDBYTE 1 is line 119
    log.crop(30, run(107, 20));          // its first SENDBYTE 30 is line 189
    log.close();
    return log;
}

// A line of a log, its time micros later.
QByteArray lineLater(const QByteArray &line, int64_t micros)
{
    const int space = line.indexOf(' ');
    const QList<QByteArray> time = line.left(space).split('.');
    const int64_t at = time[0].toLongLong() * 1000000 + time[1].toLongLong() + micros;
    return QByteArray::number(qlonglong(at / 1000000)) + '.'
        + QByteArray::number(qlonglong(at % 1000000)).rightJustified(6, '0') + line.mid(space);
}

// The log's text with the recorded program held up before line `from` (from 1) for micros: every
// line from there on comes that much later.
QByteArray stalledBefore(const std::string &text, int from, int64_t micros)
{
    QByteArray out;
    int number = 0;
    for (const QByteArray &line : QByteArray::fromStdString(text).split('\n')) {
        if (line.isEmpty())
            continue;
        if (++number < from) {
            out += line + '\n';
            continue;
        }
        out += lineLater(line, micros) + '\n';
    }
    return out;
}

// The log's text with every read taking micros: each line after a READBYTE line comes that much
// later than the one before it did, as with a device that answers each command after a while.
QByteArray readsTaking(const std::string &text, int64_t micros)
{
    QByteArray out;
    int64_t later = 0;
    for (const QByteArray &line : QByteArray::fromStdString(text).split('\n')) {
        if (line.isEmpty())
            continue;
        out += lineLater(line, later) + '\n';
        if (line.contains(" READBYTE "))
            later += micros;
    }
    return out;
}

// velorin-devsim replaying log behind link, as fast as the program reads unless more says
// otherwise; waits for its terminal's path.
bool startReplay(QProcess &command, const QString &log, const QString &link, const QStringList &more = {})
{
    const QStringList pace = more.contains(QStringLiteral("--speed")) ? QStringList{}
                                                                       : QStringList{QStringLiteral("--speed"), QStringLiteral("max")};
    command.start(siblingProgram("velorin-devsim"),
                  QStringList{QStringLiteral("--replay"), log, QStringLiteral("--link"), link} + pace + more);
    return command.waitForReadyRead(5000) && command.readLine().startsWith("/dev/pts/");
}

// A replay in a folder of its own behind its link COM4, to which this process's COM4 is mapped
// once it runs, for as long as the object lasts.
struct Com4Replay {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("field.log"));
    const QString link = folder.filePath(QStringLiteral("COM4"));
    QProcess command;
    std::optional<ScopedEnv> port;

    // text as the log's file, played as startReplay plays it.
    bool start(const QByteArray &text, const QStringList &more = {})
    {
        writeFile(file, text);
        return play(file, more);
    }
    // log (a file or a record's folder) played as startReplay plays it.
    bool play(const QString &log, const QStringList &more = {})
    {
        if (!startReplay(command, log, link, more))
            return false;
        port.emplace("ELEXS_COM4", link.toLocal8Bit());
        return true;
    }
    // Ends it as a user does, by SIGTERM; false when it is still there after 5 s.
    bool stop()
    {
        ::kill(static_cast<pid_t>(command.processId()), SIGTERM);
        return command.waitForFinished(5000);
    }
    // Ends it; it is to have told nothing.
    void stopHavingToldNothing()
    {
        QVERIFY(stop());
        const QByteArray told = command.readAllStandardError();
        QVERIFY2(told.isEmpty(), told.constData());
    }
};

} // namespace

class TestDevsimReplay : public QObject {
    Q_OBJECT

private slots:
    void init() { m_wait = std::make_unique<ScopedEnv>("ELEXS_READ_TIMEOUT_MS", QByteArray()); }
    void cleanup() { m_wait.reset(); }

    // A Start where the log has barley: the nearest Start, the later on a tie. Wheat where the
    // log has rye: no wheat in the log, so no answer until a command that begins an exchange of
    // the log (rye); past the end of the log, no answer.
    void commandOffTheLogIsToldAndTheReplayGoesOn()
    {
        Com4Replay replay;
        const QString &log = replay.file;
        QVERIFY(replay.start(QByteArray::fromStdString(fourExchanges().text())));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        QCOMPARE(runStartExchange(200), listOf(run(1, 23)));
        QCOMPARE(runBurstExchange(), listOf(run(24, 20)));
        QCOMPARE(runStartExchange(200), listOf(run(64, 23)));
        QCOMPARE(runBurstExchange(), listOf(run(87, 20)));
        QCOMPARE(runCropExchange(20), QList<int>(20, -1));
        // Answered from the log's rye; whether the program reads it depends on how its library
        // takes a device that speaks again after a silence, so it is not judged here.
        runCropExchange(30);
        QCOMPARE(runCropExchange(10), QList<int>(20, -1));
        CLOSECOM();
        QByteArray error;
        QTRY_VERIFY_WITH_TIMEOUT((error += replay.command.readAllStandardError()).contains("the log has ended"), 5000);

        QVERIFY(replay.stop());
        QCOMPARE(replay.command.exitCode(), 0);
        error += replay.command.readAllStandardError();
        const QStringList told = QString::fromLocal8Bit(error).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(told.size() == 3, qPrintable(told.join(QLatin1Char('\n'))));
        QVERIFY2(told[0].contains(QStringLiteral("sent 1 where the log has next %1:74: SENDBYTE 10;").arg(log))
                     && told[0].contains(QStringLiteral("nearest place that has it, %1:119").arg(log)),
                 qPrintable(told[0]));
        QVERIFY2(told[1].contains(QStringLiteral("sent 20 where the log has next %1:189: SENDBYTE 30;").arg(log))
                     && told[1].contains(QLatin1String("no exchange that begins so")),
                 qPrintable(told[1]));
        QVERIFY2(told[2].contains(QLatin1String("the log has ended")), qPrintable(told[2]));
    }

    // A record's folder played to its end, its files in the order the library keeps them: by
    // when each was last written, whatever the names and the clock times say (a run begun after
    // the clock was set back is named and dated earlier), and only regular files named as the
    // library names them. The command ends by itself and has nothing to tell.
    void recordFolderPlayedInTheLibrarysOrder_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("secondName");
        QTest::newRow("names and writes agree")
            << QStringLiteral("record-20261219T093000Z-77-001.log") << QStringLiteral("record-20261219T093000Z-77-002.log");
        QTest::newRow("the clock set back between two runs")
            << QStringLiteral("record-20261219T100000Z-77-001.log") << QStringLiteral("record-20261219T090000Z-78-001.log");
    }
    void recordFolderPlayedInTheLibrarysOrder()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, secondName);
        Com4Replay replay;
        const QTemporaryDir &folder = replay.folder;
        // A run's first line: the clock at its start, which its name gives too.
        const auto startOf = [](const QString &name) {
            return QStringLiteral("%1-%2-%3T%4:%5:%6.000+00:00")
                .arg(name.mid(7, 4), name.mid(11, 2), name.mid(13, 2), name.mid(16, 2), name.mid(18, 2), name.mid(20, 2))
                .toStdString();
        };
        LogText first, second;
        first.clock(startOf(firstName));
        first.open("COM4:38400,N,8,2", 1);
        first.readWait(100);
        first.start(run(1, 23), run(24, 20));
        second.advance(1000000);
        if (secondName.section(QLatin1Char('-'), 2, 2) != firstName.section(QLatin1Char('-'), 2, 2)) {
            // Another run: it begins as every run's record does, dated by its own clock.
            second.clock(startOf(secondName));
            second.open("COM4:38400,N,8,2", 1);
        }
        second.crop(30, run(150, 20));
        const QString record = folder.filePath(QStringLiteral("record"));
        const QList<std::pair<QString, QByteArray>> written = {{secondName, QByteArray::fromStdString(second.text())},
                                                              {firstName, QByteArray::fromStdString(first.text())}};
        for (const auto &[name, text] : written) {
            const QString file = record + QLatin1Char('/') + name;
            writeFile(file, text);
            const time_t when = name == firstName ? 1797672600 : 1797672660;
            const struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        }
        // Named like record files by a looser rule, or no regular file: none is read.
        writeFile(record + QStringLiteral("/record-notes.log"), "what the operator saw\n");
        QVERIFY(QDir().mkpath(record + QStringLiteral("/record-20261219T093000Z-77-003.log")));
        writeFile(folder.filePath(QStringLiteral("elsewhere.log")), "not a line log\n");
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("elsewhere.log")),
                            record + QStringLiteral("/record-20261219T093000Z-77-004.log")));

        QVERIFY(replay.play(record, {QStringLiteral("--exit-at-end")}));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        QCOMPARE(runStartExchange(200), listOf(run(1, 23)));
        QCOMPARE(runBurstExchange(), listOf(run(24, 20)));
        QCOMPARE(runCropExchange(30), listOf(run(150, 20)));
        QVERIFY(replay.command.waitForFinished(5000));
        CLOSECOM();
        QCOMPARE(replay.command.exitStatus(), QProcess::NormalExit);
        QCOMPARE(replay.command.exitCode(), 0);
        QCOMPARE(replay.command.readAllStandardError(), QByteArray());
    }

    // Output stuck for a second: the device reads nothing meanwhile, so the Start cycle in it gets
    // no answer, and what the program sent meanwhile is not taken for commands afterwards: the
    // cycles after it are answered as the log has them.
    void stuckOutputPlayedAsADeviceThatDoesNotRead()
    {
        LogText log;
        log.open("COM4:38400,N,8,2", 1);
        log.readWait(100);
        log.start(run(1, 23), run(24, 20));
        log.start(std::vector<int>(23, -1), std::vector<int>(20, -1), {{"SENDBYTE", 1, "STUCK COM4"}});
        log.advance(1000000);
        log.start(run(100, 23), run(123, 20), {{"SENDBYTE", 1, "UNSTUCK COM4"}});
        log.start(run(143, 23), run(166, 20));
        Com4Replay replay;
        QVERIFY(replay.start(QByteArray::fromStdString(log.text())));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runStartExchange(200), listOf(run(1, 23)));
        QCOMPARE(runBurstExchange(), listOf(run(24, 20)));
        QCOMPARE(runStartExchange(200), QList<int>(23, -1));
        QCOMPARE(runBurstExchange(), QList<int>(20, -1));
        QTest::qWait(int(std::max<qint64>(0, 1300 - clock.elapsed())));
        // The device speaks again after a silence: how the program takes that cycle is its
        // library's matter; the next one is read as the log has it.
        runStartExchange(200);
        runBurstExchange();
        QCOMPARE(runStartExchange(200), listOf(run(143, 23)));
        QCOMPARE(runBurstExchange(), listOf(run(166, 20)));
        CLOSECOM();
        replay.stopHavingToldNothing();
    }

    // The recorded program held up for 1.5 s inside its burst (a busy machine): the device had
    // sent the rest meanwhile, so the replaying program, which is not held up, reads the log's
    // values there, and the next cycle as the log has it.
    void programStalledInABurstIsReplayedAtPace_data()
    {
        QTest::addColumn<int>("stallLine");
        // Lines of the log below: the burst's command is line 53, its reads lines 54 to 73.
        QTest::newRow("between two reads") << 64;
        QTest::newRow("between the command and its first read") << 54;
    }
    void programStalledInABurstIsReplayedAtPace()
    {
        QFETCH(int, stallLine);
        LogText log;
        log.open("COM4:38400,N,8,2", 1);
        log.readWait(100);
        log.start(run(101, 23), run(201, 20));
        log.start(run(1, 23), run(24, 20));
        Com4Replay replay;
        QVERIFY(replay.start(stalledBefore(log.text(), stallLine, 1500000), {QStringLiteral("--speed"), QStringLiteral("1")}));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        QCOMPARE(runStartExchange(200), listOf(run(101, 23)));
        QCOMPARE(runBurstExchange(), listOf(run(201, 20)));
        QCOMPARE(runStartExchange(200), listOf(run(1, 23)));
        QCOMPARE(runBurstExchange(), listOf(run(24, 20)));
        CLOSECOM();
        replay.stopHavingToldNothing();
    }

    // The device of the log answered nothing in a Start cycle, and its 43 owed answers came in
    // the next cycle's pause, where the program dropped them (STALE 200 ms after the cycle's
    // first command). The replay hands them on at once after that command, as early as the log
    // allows: the line is then quiet for longer than a read wait before the cycle's second
    // command, so the program is in step again and reads that cycle whole, as it did when
    // recorded. Handed on later in the pause, the line would be quiet for less than a read wait.
    void lateBytesDroppedInAStartCyclesPauseComeAtOnce()
    {
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", "120");
        LogText log;
        log.open("COM4:38400,N,8,2", 1);
        log.readWait(120);
        log.start(std::vector<int>(23, -1), std::vector<int>(20, -1));
        log.start(run(1, 23), run(24, 20), {{"DELAY", 1, "STALE 43"}}); // its STALE is line 77
        Com4Replay replay;
        QVERIFY(replay.start(stalledBefore(log.text(), 77, 200000)));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        QCOMPARE(runStartExchange(200), QList<int>(23, -1));
        QCOMPARE(runBurstExchange(), QList<int>(20, -1));
        QCOMPARE(runStartExchange(200), listOf(run(1, 23)));
        QCOMPARE(runBurstExchange(), listOf(run(24, 20)));
        CLOSECOM();
        replay.stopHavingToldNothing();
    }

    // --speed paces the answers: a log whose device took 20 ms for each answer, replayed at four
    // times and at half its pace, takes well under and well over the log's own reading time.
    // Bounds wide apart, for a loaded machine: at the log's pace the reads take about 3/4 of it.
    void speedScalesTheAnswersPace_data()
    {
        QTest::addColumn<QString>("speed");
        QTest::addColumn<double>("fewestLogTimes"); // the reads' time against the log's, at least
        QTest::addColumn<double>("mostLogTimes");   // and at most
        QTest::newRow("four times the log's pace") << "4" << 0.0 << 0.5;
        QTest::newRow("half the log's pace") << "0.5" << 1.0 << 4.0;
    }
    void speedScalesTheAnswersPace()
    {
        QFETCH(QString, speed);
        QFETCH(double, fewestLogTimes);
        QFETCH(double, mostLogTimes);
        constexpr int kReadMs = 20;
        LogText log;
        log.open("COM4:38400,N,8,2", 1);
        log.readWait(100);
        log.start(run(1, 23), run(24, 20));
        log.close();
        Com4Replay replay;
        QVERIFY(replay.start(readsTaking(log.text(), kReadMs * 1000), {QStringLiteral("--speed"), speed}));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runStartExchange(200), listOf(run(1, 23)));
        QCOMPARE(runBurstExchange(), listOf(run(24, 20)));
        const double readingMs = double(clock.elapsed() - 200); // the pause is the program's own
        CLOSECOM();
        const double logMs = double(kStartCycleSampleCount * kReadMs);
        QVERIFY2(readingMs >= fewestLogTimes * logMs && readingMs <= mostLogTimes * logMs,
                 qPrintable(QStringLiteral("%1 ms of reading at --speed %2, the log's %3 ms").arg(readingMs).arg(speed).arg(logMs)));
        QVERIFY(replay.stop());
    }

    // The recorded program held up for ten minutes inside the log's last burst: the replay ends
    // once that burst is served, not ten minutes after.
    void exitAtEndAfterTheLastExchangeDespiteAStallInIt()
    {
        LogText log;
        log.open("COM4:38400,N,8,2", 1);
        log.readWait(100);
        log.start(run(101, 23), run(201, 20));
        Com4Replay replay;
        QVERIFY(replay.start(stalledBefore(log.text(), 69, int64_t{600} * 1000000), // before the 16th read
                             {QStringLiteral("--speed"), QStringLiteral("1"), QStringLiteral("--exit-at-end")}));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        QCOMPARE(runStartExchange(200), listOf(run(101, 23)));
        QCOMPARE(runBurstExchange(), listOf(run(201, 20)));
        QVERIFY2(replay.command.waitForFinished(5000), "still running after the last exchange was served");
        CLOSECOM();
        QCOMPARE(replay.command.exitStatus(), QProcess::NormalExit);
        QCOMPARE(replay.command.exitCode(), 0);
    }

    // The log's OPENCOM mode against the frame the program set, only for a mode the library
    // takes: one it refuses opened nothing, so no frame of it is compared. Each mode but the
    // last differs from the program's frame in its baud or stop bits if read loosely.
    void logsModeComparedOnlyWhenTheLibraryTakesIt_data()
    {
        QTest::addColumn<QString>("logMode");
        QTest::addColumn<bool>("told");
        QTest::newRow("parity in small letters") << QStringLiteral("COM4:38400,n,8,1") << false;
        QTest::newRow("text after the stop bits") << QStringLiteral("COM4:38400,N,8,1x") << false;
        QTest::newRow("a sign before the baud") << QStringLiteral("COM4:+19200,N,8,2") << false;
        QTest::newRow("a leading zero") << QStringLiteral("COM4:019200,N,8,2") << false;
        QTest::newRow("a baud with no speed") << QStringLiteral("COM4:12345,N,8,2") << false;
        QTest::newRow("nine data bits") << QStringLiteral("COM4:38400,N,9,1") << false;
        QTest::newRow("three stop bits") << QStringLiteral("COM4:38400,N,8,3") << false;
        QTest::newRow("taken, 1 stop bit") << QStringLiteral("COM4:38400,N,8,1") << true;
    }
    void logsModeComparedOnlyWhenTheLibraryTakesIt()
    {
        QFETCH(QString, logMode);
        QFETCH(bool, told);
        LogText log;
        log.open(logMode.toStdString(), 1);
        log.readWait(100);
        log.start(run(1, 23), run(24, 20));
        log.close();
        Com4Replay replay;
        QVERIFY(replay.start(QByteArray::fromStdString(log.text())));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        // The frame is looked at on the first byte, before the first answer.
        QCOMPARE(runStartExchange(200), listOf(run(1, 23)));
        CLOSECOM();
        QVERIFY(replay.stop());
        const QString error = QString::fromLocal8Bit(replay.command.readAllStandardError());
        QVERIFY2(error.contains(QLatin1String("the program set the port to 38400 baud, 2 stop bits")) == told,
                 qPrintable(error));
    }

    void checkSaysWhatCanBeReplayed_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("whole") << QByteArray::fromStdString(fourExchanges().text()) << 0
                               << QStringList{QStringLiteral(": 4 of 4 exchanges can be replayed on COM4; 0 cut off, 0 bad lines")};

        // A bad line, a Start on COM3, and a Start on COM4 again that the end of the log cuts.
        LogText broken;
        broken.open("COM4:38400,N,8,2", 1);
        broken.readWait(100);
        broken.start(run(1, 23), run(24, 20));
        broken.raw("FOO bar"); // line 74
        broken.crop(10, run(44, 20));
        broken.open("COM3:38400,N,8,1", 1);
        broken.readWait(100);
        broken.start(run(64, 23), run(87, 20));
        broken.open("COM4:38400,N,8,2", 1);
        broken.readWait(100);
        broken.start(run(64, 23), run(87, 20));
        broken.dropLast(11);
        QTest::newRow("broken") << QByteArray::fromStdString(broken.text()) << 1
                                << QStringList{QStringLiteral("field.log:74: "),
                                               QStringLiteral(": a start exchange cut off"),
                                               QStringLiteral(": 1 exchanges on other ports than COM4 are skipped"),
                                               QStringLiteral(": 3 of 4 exchanges can be replayed on COM4; 1 cut off, 1 bad lines")};
    }
    void checkSaysWhatCanBeReplayed()
    {
        QFETCH(QByteArray, log);
        QFETCH(int, exitCode);
        QFETCH(QStringList, said);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("field.log"));
        writeFile(file, log);
        QProcess command;
        command.start(siblingProgram("velorin-devsim"), {QStringLiteral("--replay"), file, QStringLiteral("--check")});
        QVERIFY(command.waitForFinished(5000));
        QCOMPARE(command.exitCode(), exitCode);
        const QString out = QString::fromLocal8Bit(command.readAllStandardOutput() + command.readAllStandardError());
        for (const QString &part : said)
            QVERIFY2(out.contains(part), qPrintable(out));
    }

    // A log that is not there: that alone is told, no count of nothing and no device served.
    void missingLogIsAllThatIsTold_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("check") << QStringList{QStringLiteral("--check")};
        QTest::newRow("serve") << QStringList{QStringLiteral("--exit-at-end")};
    }
    void missingLogIsAllThatIsTold()
    {
        QFETCH(QStringList, options);
        QTemporaryDir folder;
        const QString missing = folder.filePath(QStringLiteral("missing.log"));
        QProcess command;
        command.start(siblingProgram("velorin-devsim"), QStringList{QStringLiteral("--replay"), missing} + options);
        QVERIFY(command.waitForFinished(5000));
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        QCOMPARE(command.exitCode(), 1);
        QCOMPARE(QString::fromLocal8Bit(command.readAllStandardError()), missing + QStringLiteral(": No such file or directory\n"));
        QCOMPARE(command.readAllStandardOutput(), QByteArray());
    }

private:
    std::unique_ptr<ScopedEnv> m_wait;
};

QTEST_GUILESS_MAIN(TestDevsimReplay)
#include "test_devsim_replay.moc"
