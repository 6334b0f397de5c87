// velorin-devsim, the command: its options, the path it prints, the link it keeps.
#include "CommandLine.h"
#include "ElexsTestSupport.h"
#include "elexs.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Runs velorin-devsim as a child process and judges it from outside: by its exit code, by what it
// prints on each stream, and by what the elexs library reads through its link. The tests that
// serve a device share one order: start the command, wait for the path it prints, map ELEXS_COM4
// to the link, OPENCOM, exchange bytes, CLOSECOM, SIGTERM. A read that gets no answer shows as -1.
// Every test starts its own process, so no device state passes from one to the next.
class TestDevsimCommand : public QObject {
    Q_OBJECT

private slots:
    void badOptionsGiveUsageAndExitTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown") << QStringList{"--bogus"};
        QTest::newRow("link without path") << QStringList{"--link"};
        QTest::newRow("value too big") << QStringList{"--values", "1,256"};
        QTest::newRow("empty value") << QStringList{"--values", "1,,2"};
        QTest::newRow("constant not a number") << QStringList{"--constant", "x"};
        QTest::newRow("unplug after zero") << QStringList{"--unplug-after", "0"};
        QTest::newRow("both sources") << QStringList{"--values", "1", "--constant", "2"};
        QTest::newRow("flag with value") << QStringList{"--silent=yes"};
        // Samples of a Start cycle are counted from 0, so its 23 samples are 0 to 22 and 23 is the
        // first that does not exist.
        QTest::newRow("no such start sample") << QStringList{"--lose-sample", "23"};
        QTest::newRow("late position not a number") << QStringList{"--late-position", "x"};
        QTest::newRow("lateness too big") << QStringList{"--late-crop-burst-ms", "60001"};
        QTest::newRow("latency timer too long") << QStringList{"--adapter-latency-ms", "256"};
        QTest::newRow("latency timer of 0 ms") << QStringList{"--adapter-latency-ms", "0"};
        QTest::newRow("the old name of the latency timer") << QStringList{"--latency-ms", "16"};
        // x.log is not created here. A log that is missing ends the command with 1, so exit code 2
        // shows that the options themselves were refused.
        QTest::newRow("replay at the line's pace") << QStringList{"--replay", "x.log", "--pace"};
        QTest::newRow("replay behind an adapter") << QStringList{"--replay", "x.log", "--adapter-latency-ms", "16"};
        QTest::newRow("replay with a fault") << QStringList{"--replay", "x.log", "--silent"};
        QTest::newRow("speed without replay") << QStringList{"--speed", "2"};
        // The rows for bad speeds and times name a log, so that the value is what is wrong and not
        // the lack of --replay.
        QTest::newRow("speed not a number") << QStringList{"--replay", "x.log", "--speed", "fast"};
        QTest::newRow("speed zero") << QStringList{"--replay", "x.log", "--speed", "0"};
        QTest::newRow("time not a time") << QStringList{"--replay", "x.log", "--from", "noon"};
    }
    void badOptionsGiveUsageAndExitTwo()
    {
        QFETCH(QStringList, arguments);
        QProcess command;
        command.start(siblingProgram("velorin-devsim"), arguments);
        QVERIFY(command.waitForFinished(5000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        QCOMPARE(command.exitCode(), 2);
        const QByteArray error = command.readAllStandardError();
        QVERIFY(error.contains("Usage:"));
        // Started by its full path, it still names itself as the technician types it.
        QVERIFY2(error.startsWith("velorin-devsim: ") && error.contains("\nUsage: velorin-devsim [options]\n"),
                 error.constData());
        // Standard output is where a caller reads the terminal's path, so usage text must not turn
        // up there.
        QVERIFY(command.readAllStandardOutput().isEmpty());
    }

    void versionIsTheProjects()
    {
        QProcess command;
        command.start(siblingProgram("velorin-devsim"), {QStringLiteral("--version")});
        QVERIFY(command.waitForFinished(5000));
        QCOMPARE(command.exitCode(), 0);
        // VELORIN_VERSION has to be a string literal: the compiler joins it with its neighbours.
        QCOMPARE(command.readAllStandardOutput(), QByteArray("velorin-devsim " VELORIN_VERSION "\n"));
        QCOMPARE(command.readAllStandardError(), QByteArray());
    }

    void helpGoesToStandardOutput()
    {
        QProcess command;
        command.start(siblingProgram("velorin-devsim"), {QStringLiteral("--help")});
        QVERIFY(command.waitForFinished(5000));
        QCOMPARE(command.exitCode(), 0);
        const QByteArray help = command.readAllStandardOutput();
        // One entry spans a line break with its indentation, so rewrapping that passage of the
        // help fails this test.
        for (const char *option : {"--link", "--values", "--constant", "--silent",
                                   "--unplug-after", "--garbage", "--pace", "--adapter-latency-ms", "--late-once",
                                   "--late-position", "--late-by-ms", "--lose-sample",
                                   "--late-crop-burst-ms", "not plugged in\n                         again by itself",
                                   "SIGUSR1", "SIGHUP", "--replay", "--speed", "--check",
                                   "--exit-at-end", "--loop", "--version"})
            QVERIFY2(help.contains(option), option);
    }

    void servesTheDeviceThroughItsLinkUntilTerminated()
    {
        QTemporaryDir folder;
        const QString link = folder.filePath(QStringLiteral("COM4"));
        // Declared after folder, so it is destroyed first: when a failed check leaves the method
        // early, QProcess kills the child before the folder is removed.
        QProcess command;
        command.start(siblingProgram("velorin-devsim"),
                      {QStringLiteral("--link"), link, QStringLiteral("--constant"),
                       QStringLiteral("42")});
        QVERIFY(command.waitForReadyRead(5000));
        const QString slave = QString::fromLocal8Bit(command.readLine().trimmed());
        QVERIFY2(slave.startsWith(QLatin1String("/dev/pts/")), qPrintable(slave));
        // The link is looked at as soon as the path is read, so the command must have made it
        // before printing.
        QCOMPARE(QFileInfo(link).symLinkTarget(), slave);

        {
            ScopedEnv port("ELEXS_COM4", link.toLocal8Bit());
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
            SENDBYTE(3);
            // One command byte is answered by a burst of 20 samples, each of them the --constant
            // value.
            for (int i = 0; i < 20; ++i)
                QCOMPARE(READBYTE(), 42);
            CLOSECOM();
        }

        ::kill(static_cast<pid_t>(command.processId()), SIGTERM);
        QVERIFY(command.waitForFinished(5000));
        // A process that SIGTERM simply killed would count as crashed, so this proves the command
        // handles the signal and exits by itself.
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        QCOMPARE(command.exitCode(), 0);
        // isSymLink() is true even for a link whose target is gone, so a dangling link left behind
        // fails here; exists() would miss it.
        QVERIFY(!QFileInfo(link).isSymLink());
    }

    // The first Start cycle loses its sample 3 on the line: the reads before it have their
    // samples, it and the rest of that cycle show no answer, the next cycle reads them all.
    void lostSampleFromTheCommandLine()
    {
        ScopedEnv defaultWait("ELEXS_READ_TIMEOUT_MS", QByteArray());
        QTemporaryDir folder;
        const QString link = folder.filePath(QStringLiteral("COM4"));
        QProcess command;
        command.start(siblingProgram("velorin-devsim"),
                      {QStringLiteral("--link"), link, QStringLiteral("--constant"), QStringLiteral("7"),
                       QStringLiteral("--lose-sample"), QStringLiteral("3")});
        QVERIFY(command.waitForReadyRead(5000));
        ScopedEnv port("ELEXS_COM4", link.toLocal8Bit());
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        // With sample 3 lost, positions 0 to 2 hold 7 and positions 3 to 22 hold -1: 3 + 20 = 23
        // reads.
        QList<int> expected = QList<int>(3, 7) + QList<int>(20, -1);
        QCOMPARE(runStartExchange(200), expected);
        // Leaves the line quiet between the cycles, so that the second begins in step.
        QTest::qWait(300);
        QCOMPARE(runStartExchange(200), QList<int>(23, 7));
        CLOSECOM();
        ::kill(static_cast<pid_t>(command.processId()), SIGTERM);
        QVERIFY(command.waitForFinished(5000));
    }

    // What a technician tries by hand: one late answer on demand, and a replug on SIGHUP behind
    // the same link, which the library follows by itself.
    void lateAnswerAndReplugOnSignals()
    {
        ScopedEnv defaultWait("ELEXS_READ_TIMEOUT_MS", QByteArray());
        QTemporaryDir folder;
        const QString link = folder.filePath(QStringLiteral("COM4"));
        QProcess command;
        command.start(siblingProgram("velorin-devsim"),
                      {QStringLiteral("--link"), link, QStringLiteral("--late-once")});
        QVERIFY(command.waitForReadyRead(5000));
        const pid_t pid = static_cast<pid_t>(command.processId());
        ScopedEnv port("ELEXS_COM4", link.toLocal8Bit());
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        // Taken from the simulator's own constant because --late-once is given without
        // --late-position. No sample source is given either, so the checks below ask only whether
        // an answer came.
        const int late = devsim::kLateSamplePosition;
        QCOMPARE(runStartExchange(200).at(late), -1);
        // Waits until the late byte is due and 100 ms more, so that it arrives between the cycles
        // and not as an answer in the next one.
        QTest::qWait(int(devsim::kLateByMs) + 100);
        // A whole cycle here shows that --late-once is used up after one late answer.
        QVERIFY(!runStartExchange(200).contains(-1));
        ::kill(pid, SIGUSR1);
        // The signal is handled in the other process at its own time; a cycle begun too soon could
        // run before the late answer is armed.
        QTest::qWait(100);
        QCOMPARE(runStartExchange(200).at(late), -1);
        QTest::qWait(int(devsim::kLateByMs) + 100);

        ::kill(pid, SIGHUP);
        // The macro evaluates its expression again on each try, so every try is a full Start
        // cycle. Cycles with -1 are expected during the replug, and one complete cycle within 5 s
        // is enough. OPENCOM is not called again: the library has to find the new terminal behind
        // the link itself.
        QTRY_VERIFY_WITH_TIMEOUT(!runStartExchange(0).contains(-1), 5000);

        CLOSECOM();
        ::kill(pid, SIGTERM);
        QVERIFY(command.waitForFinished(5000));
    }
};

// Needs no display: the guiless main makes a QCoreApplication, which is enough for QProcess and
// qWait.
QTEST_GUILESS_MAIN(TestDevsimCommand)
#include "test_devsim_command.moc"
