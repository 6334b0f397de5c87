// The record: the line log kept from a setting file, with nothing in the environment, in a
// bounded folder that only its user can read.
#include "DeviceSimulator.h"
#include "ElexsTestSupport.h"
#include "FileSizeLimit.h"
#include "SmallDisk.h"
#include "TestFiles.h"
#include "elexs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using devsim::DeviceSimulator;

namespace {

// What files take on disk, as the bound counts them: their allocated blocks.
qint64 heldOnDisk(const QStringList &files)
{
    qint64 held = 0;
    for (const QString &file : files) {
        struct stat info {};
        if (::stat(QFile::encodeName(file).constData(), &info) == 0)
            held += qint64(info.st_blocks) * 512;
    }
    return held;
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

} // namespace

class TestElexsRecord : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", path("config").toLocal8Bit());
        m_state = std::make_unique<ScopedEnv>("XDG_STATE_HOME", path("state").toLocal8Bit());
        m_system = std::make_unique<ScopedEnv>("ELEXS_SYSTEM_DIR_FOR_TESTS", path("etc").toLocal8Bit());
        m_noTrace = std::make_unique<ScopedEnv>("ELEXS_TRACE", QByteArray());
        m_line = std::make_unique<LinkedDevice>();
    }
    void cleanup()
    {
        {
            CapturedStderr quiet;
            QFile::remove(userFile());
            QFile::remove(systemFile());
            QCOMPARE(OPENCOM("COM4:bad"), 0); // the setting is gone: the record stops
        }
        m_line.reset();
        m_noTrace.reset();
        m_system.reset();
        m_state.reset();
        m_config.reset();
        m_home.reset();
    }

    // A technician's "record on", then a Start cycle as the program runs it.
    void aStartCycleIsRecordedThroughTheSetting()
    {
        writeFile(userFile(), "# kept for support\nrecord on\n");
        m_line->device.useConstant(42);
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        QCOMPARE(runStartExchange(200), QList<int>(DeviceSimulator::kStartSamples, 42));
        QCOMPARE(runBurstExchange(), QList<int>(DeviceSimulator::kBurstSamples, 42));
        CLOSECOM();

        const QStringList files = recordFiles();
        QCOMPARE(files.size(), 1);
        const QRegularExpression name(
            QStringLiteral("^record-20\\d{6}T\\d{6}Z-%1-\\d{3}\\.log$").arg(::getpid()));
        QVERIFY2(name.match(QFileInfo(files[0]).fileName()).hasMatch(), qPrintable(files[0]));
        QCOMPARE(modeOf(folder()), mode_t(0700));
        QCOMPARE(modeOf(files[0]), mode_t(0600));

        QStringList calls;
        for (const QString &line : fileLines(files[0]))
            calls.append(line.section(QLatin1Char(' '), 1));
        QVERIFY2(calls.value(0).startsWith(QLatin1String("CLOCK 20")), qPrintable(calls.value(0)));
        QStringList expected{QStringLiteral("OPENCOM COM4:38400,N,8,2 -> 1"),
                             QStringLiteral("READWAIT 100"), QStringLiteral("TIMEINIT"),
                             QStringLiteral("SENDBYTE 1"), QStringLiteral("DELAY 200"),
                             QStringLiteral("SENDBYTE 1")};
        for (int i = 0; i < DeviceSimulator::kStartSamples; ++i)
            expected << QStringLiteral("READBYTE -> 42") << QStringLiteral("SENDBYTE 0");
        expected << QStringLiteral("SENDBYTE 3");
        for (int i = 0; i < DeviceSimulator::kBurstSamples; ++i)
            expected << QStringLiteral("READBYTE -> 42");
        expected << QStringLiteral("CLOSECOM");
        QCOMPARE(calls.mid(1), expected);
    }

    // The user's setting wins over the system's, either way; ELEXS_TRACE wins over both.
    void whichSettingCounts_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<bool>("traced");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << false << false;
        QTest::newRow("system on") << QByteArray() << QByteArray("record on\n") << false << true;
        QTest::newRow("user off over system on")
            << QByteArray("record off\n") << QByteArray("record on\n") << false << false;
        QTest::newRow("user on over system off")
            << QByteArray("record on\n") << QByteArray("record off\n") << false << true;
        QTest::newRow("user file without a record line")
            << QByteArray("limit 2G\n") << QByteArray("record on\n") << false << true;
        QTest::newRow("ELEXS_TRACE set") << QByteArray("record on\n") << QByteArray() << true << false;
    }
    void whichSettingCounts()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, system);
        QFETCH(bool, traced);
        QFETCH(bool, recorded);
        if (!user.isNull())
            writeFile(userFile(), user);
        if (!system.isNull())
            writeFile(systemFile(), system);
        const QString tracePath = path("line.trace");
        ScopedEnv trace("ELEXS_TRACE", traced ? tracePath.toLocal8Bit() : QByteArray());
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        SENDBYTE(1);
        QCOMPARE(recordFiles().isEmpty(), !recorded);
        QCOMPARE(QFile::exists(tracePath), traced);
    }

    // Switched off between two opens, on again: it follows the setting from the next OPENCOM.
    void theSettingCountsFromTheNextOpen()
    {
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        writeFile(userFile(), "record on\n");
        SENDBYTE(1);
        QVERIFY(recordFiles().isEmpty());
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        SENDBYTE(1);
        QCOMPARE(recordFiles().size(), 1);
        writeFile(userFile(), "record off\n");
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        const QStringList before = fileLines(recordFiles().value(0));
        SENDBYTE(1);
        QCOMPARE(fileLines(recordFiles().value(0)), before);
    }

    // A record left on never fills the disk: parts of a tenth of the limit, the oldest files of
    // the folder (an earlier run's first) removed as new parts begin; other files are not touched.
    // Counted as the bound counts, by the room the files take, the record stays within its limit
    // all along, the part being written included (give or take the last block it has begun).
    void theBoundDropsTheOldestFirst()
    {
        writeFile(userFile(), "record on\nlimit 64K\n");
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(::chmod(QFile::encodeName(folder()).constData(), 0700) == 0);
        const QString oldest = folder() + QStringLiteral("/record-20200101T000000Z-11-001.log");
        const QString older = folder() + QStringLiteral("/record-20200101T000000Z-11-002.log");
        const QString notes = folder() + QStringLiteral("/notes.txt");
        writeFile(oldest, QByteArray(20000, 'a'));
        writeFile(older, QByteArray(20000, 'b'));
        writeFile(notes, QByteArray(70000, 'n'));

        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        QVERIFY(!QFile::exists(oldest) || QFile::exists(older)); // oldest first
        const qint64 block = QStorageInfo(folder()).blockSize();
        QVERIFY(block > 0);
        qint64 mostHeld = 0;
        for (int i = 0; i < 4000; ++i) { // ~20 bytes a line: ~80 KB
            TIMEINIT();
            if (i % 20 == 0)
                mostHeld = std::max(mostHeld, heldOnDisk(recordFiles()));
        }
        QVERIFY2(mostHeld <= 64 * 1024 + block, qPrintable(QStringLiteral("%1 bytes held").arg(mostHeld)));

        QVERIFY(!QFile::exists(oldest));
        QVERIFY(!QFile::exists(older));
        QVERIFY(QFile::exists(notes));
        const QStringList files = recordFiles();
        QVERIFY2(files.size() >= 5, qPrintable(files.join(QLatin1Char(' '))));
        qint64 total = 0;
        for (const QString &file : files) {
            total += QFileInfo(file).size();
            QVERIFY2(QFileInfo(file).size() <= 64 * 1024 / 10, qPrintable(file));
            QVERIFY(fileLines(file).value(0).contains(QLatin1String(" CLOCK ")));
        }
        QVERIFY2(total <= 64 * 1024, qPrintable(QString::number(total)));
        // What is left is the newest: the last part holds the last call.
        QVERIFY(fileLines(files.last()).last().endsWith(QLatin1String(" TIMEINIT")));
    }

    // Two programs recording into one folder (one per port, or a second start by mistake): the
    // other's bound never removes the part this one is writing, whatever its name says.
    void twoProgramsKeepEachOthersPart()
    {
        writeFile(userFile(), "record on\nlimit 64K\n");
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        for (int i = 0; i < 100; ++i)
            TIMEINIT();
        const QStringList mine = recordFiles();
        QCOMPARE(mine.size(), 1);
        QTest::qWait(1100); // the other run's names begin a second later: by name, mine is oldest

        QProcess other;
        other.start(siblingProgram("elexs_open_probe"),
                    {QStringLiteral("--calls"), QStringLiteral("4000"), QStringLiteral("COM4:38400,N,8,2")});
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        for (int i = 0; i < 100; ++i)
            TIMEINIT();
        CLOSECOM();

        QVERIFY2(QFile::exists(mine[0]), "the part being written was removed by the other program");
        const QStringList lines = fileLines(mine[0]);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(" TIMEINIT$"))).size(), 200);
        QVERIFY(lines.last().endsWith(QLatin1String(" CLOSECOM")));
        qint64 total = 0;
        QStringList theirs;
        for (const QString &file : recordFiles()) {
            total += QFileInfo(file).size();
            if (file != mine[0])
                theirs << file;
        }
        QVERIFY2(total <= 64 * 1024, qPrintable(QString::number(total)));
        QVERIFY2(theirs.size() >= 4, qPrintable(theirs.join(QLatin1Char(' '))));
        QVERIFY(fileLines(theirs.last()).last().endsWith(QLatin1String(" CLOSECOM")));
    }

    // The clock set back a day between two runs: the earlier run's files, named and written
    // "tomorrow", are still the oldest data and go before this run's parts do.
    void theBoundGoesByWhenPartsWereWritten()
    {
        writeFile(userFile(), "record on\nlimit 64K\n");
        QVERIFY(QDir().mkpath(folder()));
        const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
        QStringList earlier;
        for (int part = 1; part <= 3; ++part) {
            const QString file = folder() + QStringLiteral("/record-%1-11-%2.log")
                                                .arg(tomorrow.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")))
                                                .arg(part, 3, 10, QLatin1Char('0'));
            writeFile(file, QByteArray(15000, 'e'));
            const struct timespec written[2] = {{0, UTIME_OMIT},
                                                {time_t(tomorrow.toSecsSinceEpoch() + part * 60), 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), written, 0), 0);
            earlier << file;
        }

        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        for (int i = 0; i < 4000; ++i) // ~80 KB: more than the limit
            TIMEINIT();

        for (const QString &file : earlier)
            QVERIFY2(!QFile::exists(file), qPrintable(file + QStringLiteral(" outlived newer parts")));
        // What is left is this run's newest parts, none missing between them, in the order of
        // their times as well as of their names.
        const QStringList files = recordFiles();
        QVERIFY2(files.size() >= 5, qPrintable(files.join(QLatin1Char(' '))));
        const auto partOf = [](const QString &file) { return file.section(QLatin1Char('-'), -1).left(3).toInt(); };
        for (int i = 1; i < files.size(); ++i) {
            QCOMPARE(partOf(files[i]), partOf(files[i - 1]) + 1);
            QVERIFY(QFileInfo(files[i - 1]).lastModified() <= QFileInfo(files[i]).lastModified());
        }
        QVERIFY(fileLines(files.last()).last().endsWith(QLatin1String(" TIMEINIT")));
    }

    // A folder shared with a group: a file named like a record file that holds nothing (a
    // sparse one) or is another user's costs this user's record nothing, and another user's
    // file is never removed.
    void aPlantedFileCostsTheRecordNothing_data()
    {
        QTest::addColumn<bool>("sparse");
        QTest::addColumn<bool>("othersFile");
        QTest::newRow("an empty sparse file of 2 TiB") << true << false;
        QTest::newRow("another user's sparse file") << true << true;
        QTest::newRow("another user's file of 100 KB") << false << true;
    }
    void aPlantedFileCostsTheRecordNothing()
    {
        QFETCH(bool, sparse);
        QFETCH(bool, othersFile);
        if (othersFile && ::geteuid() != 0)
            QSKIP("needs root, to give the file to another user");
        writeFile(userFile(), "record on\nlimit 64K\n");
        QVERIFY(QDir().mkpath(folder()));
        QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0770), 0);
        const QString earlier = folder() + QStringLiteral("/record-20200101T000000Z-11-001.log");
        const QString planted = folder() + QStringLiteral("/record-20200101T000000Z-12-001.log");
        writeFile(earlier, QByteArray(20000, 'a'));
        if (sparse) {
            QFile file(planted);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (!file.resize(qint64(2) << 40))
                QSKIP("this file system takes no sparse file of 2 TiB");
        } else {
            writeFile(planted, QByteArray(100000, 'p'));
        }
        if (othersFile)
            QCOMPARE(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);

        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        for (int i = 0; i < 100; ++i)
            TIMEINIT();

        QVERIFY2(QFile::exists(earlier), "the user's record was removed for a file that holds nothing of it");
        if (othersFile)
            QVERIFY2(QFile::exists(planted), "another user's file was removed");
        QCOMPARE(recordFiles().size(), 3);
    }

    // The record is never written through a link: a folder that is a link, a file, or is
    // someone else's, is refused once on standard error and in the problem file that
    // velorin-log record shows, and the line works on; once mended, the problem file goes.
    void aFolderSomeoneElsePlantedIsRefused_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a link to another folder") << QStringLiteral("link") << QStringLiteral("symbolic link");
        QTest::newRow("a plain file") << QStringLiteral("file") << QStringLiteral("a file, not a folder");
        QTest::newRow("another user's folder") << QStringLiteral("folder") << QStringLiteral("another user");
    }
    void aFolderSomeoneElsePlantedIsRefused()
    {
        QFETCH(QString, planted);
        QFETCH(QString, reason);
        const QString elsewhere = path("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir().mkpath(path("state")));
        if (planted == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, folder()));
        } else if (planted == QLatin1String("file")) {
            writeFile(folder(), "not a folder\n");
        } else {
            if (::geteuid() != 0)
                QSKIP("needs root, to give the folder to another user");
            QVERIFY(QDir().mkpath(folder()));
            QCOMPARE(::chown(QFile::encodeName(folder()).constData(), 65534, 65534), 0);
        }
        writeFile(userFile(), "record on\n");
        m_line->device.useConstant(7);
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QCOMPARE(READBYTE(), 7);
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        const QStringList told = err.lines();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QLatin1String("cannot keep the record in ") + folder()),
                 qPrintable(told[0]));
        QVERIFY2(told[0].contains(reason), qPrintable(told[0]));
        QVERIFY(QDir(elsewhere).isEmpty());
        QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
        const QStringList problem = fileLines(problemFile());
        QCOMPARE(problem.size(), 1);
        QVERIFY2(problem[0].contains(told[0].mid(told[0].indexOf(QLatin1String("cannot keep")))),
                 qPrintable(problem[0]));

        if (planted == QLatin1String("folder"))
            QVERIFY(QDir(folder()).removeRecursively());
        else
            QVERIFY(QFile::remove(folder()));
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QCOMPARE(recordFiles().size(), 1);
        QVERIFY(!QFile::exists(problemFile()));
    }

    // A full disk loses record lines, never a call, told once on standard error; no half line
    // is left behind. While lines are lost the problem file says so, for a program started from
    // the menu, and it goes with the first line written again, which tells how many were lost;
    // the next spell of a full disk leaves it again.
    void aFullDiskLosesLinesNotCalls_data()
    {
        QTest::addColumn<bool>("smallDisk");
        QTest::newRow("a full disk") << true;
        QTest::newRow("a file size limit") << false;
    }
    void aFullDiskLosesLinesNotCalls()
    {
        QFETCH(bool, smallDisk);
        QVERIFY(QDir().mkpath(folder()));
        writeFile(userFile(), "record on\n");
        std::unique_ptr<SmallDisk> disk;
        const auto letGo = qScopeGuard([&] {
            QFile::remove(userFile());
            CapturedStderr quiet;
            OPENCOM("COM4:bad"); // the record lets go of the folder, before it is unmounted
        });
        std::unique_ptr<FileSizeLimit> limit;
        const QString filler = folder() + QStringLiteral("/filler");
        // Room for the first few hundred lines, then none (but for the first bytes of the next
        // line, which say nothing of why); the filler gives it back.
        const auto noRoom = [&] {
            if (smallDisk)
                disk->fill(filler);
            else
                limit = std::make_unique<FileSizeLimit>(rlim_t(QFileInfo(recordFiles().value(0)).size() + 10));
        };
        const auto room = [&] {
            if (smallDisk)
                QVERIFY(QFile::remove(filler));
            else
                limit.reset();
        };
        if (smallDisk) {
            disk = SmallDisk::mountedOn(folder(), QStringLiteral("64k"));
            if (!disk)
                QSKIP("needs a small disk: root, and leave to mount a tmpfs (the file size limit row runs anyway)");
            writeFile(filler, QByteArray(40 * 1024, 'f'));
        }
        m_line->device.useConstant(9);
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        for (int i = 0; i < 500; ++i) // ~10 KB of lines
            TIMEINIT();
        if (!smallDisk)
            noRoom();
        for (int i = 0; i < 5000; ++i) // ~100 KB of lines
            TIMEINIT();
        QCOMPARE(runBurstExchange(), QList<int>(DeviceSimulator::kBurstSamples, 9));
        QFile recorded(recordFiles().value(0));
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QByteArray content = recorded.readAll();
        QVERIFY(content.size() > 8000);
        QVERIFY(content.endsWith('\n'));
        const QRegularExpression whole(QStringLiteral("^\\d+\\.\\d{6} [A-Z]+( \\S+)*$"));
        for (const QByteArray &line : content.chopped(1).split('\n'))
            QVERIFY2(whole.match(QString::fromLatin1(line)).hasMatch(), line.constData());
        QVERIFY(!content.contains(" LOSTLINES "));

        const QStringList told = err.lines();
        QCOMPARE(told.size(), 1);
        const QString why = QString::fromLocal8Bit(std::strerror(smallDisk ? ENOSPC : EFBIG));
        QVERIFY2(told[0].contains(QStringLiteral("the record in %1 is losing lines: %2;").arg(folder(), why)),
                 qPrintable(told[0]));
        const QString losing = told[0].mid(told[0].indexOf(QLatin1String("the record in")));
        QStringList problem = fileLines(problemFile());
        QCOMPARE(problem.size(), 1);
        QVERIFY2(problem[0].endsWith(QLatin1Char(' ') + losing), qPrintable(problem[0]));

        room();
        TIMEINIT();
        QVERIFY2(!QFile::exists(problemFile()), "the problem file outlived the full disk");
        const QStringList after = fileLines(recordFiles().value(0)).mid(content.count('\n'));
        QCOMPARE(after.size(), 3);
        QVERIFY2(after[0].contains(QLatin1String(" CLOCK ")), qPrintable(after[0]));
        QVERIFY2(QRegularExpression(QStringLiteral(" LOSTLINES [1-9]\\d+$")).match(after[1]).hasMatch(), qPrintable(after[1]));
        QVERIFY2(after[2].endsWith(QLatin1String(" TIMEINIT")), qPrintable(after[2]));

        CapturedStderr again;
        noRoom();
        for (int i = 0; i < 5000; ++i)
            TIMEINIT();
        problem = fileLines(problemFile());
        QCOMPARE(problem.size(), 1);
        QVERIFY2(problem[0].endsWith(QLatin1Char(' ') + losing), qPrintable(problem[0]));
        QCOMPARE(again.lines(), QStringList()); // standard error has heard of it once
        room();
        TIMEINIT();
        QVERIFY2(!QFile::exists(problemFile()), "the problem file outlived the second full spell");
    }

    // A record begun anew holds a log of its own: lines lost at the end of the record switched
    // off, or of the folder left, were never meant for it, and no LOSTLINES line of it tells
    // of them.
    void aNewRecordTellsOnlyTheLinesItLoses_data()
    {
        QTest::addColumn<bool>("anotherFolder");
        QTest::newRow("switched off and on again") << false;
        QTest::newRow("moved to another folder") << true;
    }
    void aNewRecordTellsOnlyTheLinesItLoses()
    {
        QFETCH(bool, anotherFolder);
        writeFile(userFile(), "record on\n");
        CapturedStderr quiet;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        for (int i = 0; i < 100; ++i)
            TIMEINIT();
        const QString left = recordFiles().value(0);
        {
            FileSizeLimit limit(rlim_t(QFileInfo(left).size()));
            QVERIFY(limit.set());
            for (int i = 0; i < 50; ++i) // lost
                TIMEINIT();
        }
        const QString other = path("other");
        if (anotherFolder) {
            writeFile(userFile(), "record on\nfolder " + QFile::encodeName(other) + "\n");
        } else {
            writeFile(userFile(), "record off\n");
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
            writeFile(userFile(), "record on\n");
        }
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        TIMEINIT();
        CLOSECOM();

        QCOMPARE(fileLines(left).filter(QRegularExpression(QStringLiteral(" TIMEINIT$"))).size(), 100);
        QStringList begun = anotherFolder ? QDir(other).entryList({QStringLiteral("record-*.log")}, QDir::Files)
                                          : recordFiles().mid(1);
        QCOMPARE(begun.size(), 1);
        if (anotherFolder)
            begun[0] = other + QLatin1Char('/') + begun[0];
        QStringList calls;
        for (const QString &line : fileLines(begun[0]))
            calls.append(line.section(QLatin1Char(' '), 1));
        QVERIFY2(calls.value(0).startsWith(QLatin1String("CLOCK ")), qPrintable(calls.value(0)));
        QCOMPARE(calls.mid(1), (QStringList{QStringLiteral("OPENCOM COM4:38400,N,8,2 -> 1"), QStringLiteral("READWAIT 100"),
                                            QStringLiteral("TIMEINIT"), QStringLiteral("CLOSECOM")}));
    }

    // The problem file is written whole or not at all: where the new one finds no room for all
    // its text, the one before stays as it was, never its first bytes.
    void theProblemFileIsWholeOrNone()
    {
        writeFile(userFile(), "record on\n");
        const QByteArray before = "2026-12-19T10:32:00+0100 cannot begin a record file in " + folder().toLocal8Bit()
                                  + ": Permission denied; record lines are lost until it can\n";
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        writeFile(problemFile(), before); // a run before this one's word, still there
        {
            CapturedStderr quiet;
            FileSizeLimit limit(64); // below the record part's size, and the problem's text
            QVERIFY(limit.set());
            for (int i = 0; i < 10; ++i)
                TIMEINIT();
        }
        QFile problem(problemFile());
        QVERIFY(problem.open(QIODevice::ReadOnly));
        const QByteArray left = problem.readAll();
        QVERIFY2(left == before || (left.endsWith("the line itself works on\n") && left.count('\n') == 1),
                 left.constData());
        // No temporary file is left beside it; a file size limit is no full disk, and the
        // reserve stays whole.
        QCOMPARE(QDir(path("state")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral(".elexs-record-reserve"), QStringLiteral("elexs"),
                              QStringLiteral("elexs-record-problem")}));
        QCOMPARE(QFileInfo(path("state") + QStringLiteral("/.elexs-record-reserve")).size(), 16 * 1024);
        TIMEINIT();
        QVERIFY(!QFile::exists(problemFile()));
    }

    // Bad lines are told once each, with file and line, and the good ones still count.
    void badSettingLinesAreToldOnceAndSkipped()
    {
        writeFile(userFile(), "record maybe\nlimit 12\nfolder relative/path\ncolour blue\n"
                              "record on\nrecord off\n");
        writeFile(systemFile(), "folder /srv/record\n");
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1); // the same files again: nothing new is told
        const QStringList told = err.lines();
        const QStringList where{userFile() + QStringLiteral(":1: expected record on or record off"),
                                userFile() + QStringLiteral(":2: the limit must be"),
                                userFile() + QStringLiteral(":3: the folder must be an absolute"),
                                userFile() + QStringLiteral(":4: not a setting of the record"),
                                userFile() + QStringLiteral(":6: gives a setting that an earlier"),
                                systemFile() + QStringLiteral(":1: the system's setting cannot name")};
        QCOMPARE(told.size(), where.size());
        for (int i = 0; i < where.size(); ++i)
            QVERIFY2(told[i].startsWith(QLatin1String("ELEXS: ") + where[i]), qPrintable(told[i]));
        QCOMPARE(recordFiles().size(), 1); // line 5 counts
    }

    // A record setting of junk is told as a ports file is: its first five bad lines, then how
    // many more.
    void badSettingLinesBeyondTheFifthAreCounted()
    {
        writeFile(userFile(), QByteArray("colour blue\n").repeated(7) + "record on\n");
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        const QStringList told = err.lines();
        QCOMPARE(told.size(), 6);
        QVERIFY2(told[4].startsWith(QStringLiteral("ELEXS: %1:5: not a setting of the record").arg(userFile())),
                 qPrintable(told[4]));
        QCOMPARE(told[5], QStringLiteral("ELEXS: %1: 2 more bad lines skipped").arg(userFile()));
        QCOMPARE(recordFiles().size(), 1);
    }

    // With standard input and output closed, the next descriptors the process opens are 0 and
    // 1; the line log's file and the record's folder and file never are, or whatever the
    // program writes to standard output would go into the log.
    void theLogIsNeverOnAStandardDescriptor_data()
    {
        QTest::addColumn<bool>("traced");
        QTest::newRow("ELEXS_TRACE") << true;
        QTest::newRow("record on") << false;
    }
    void theLogIsNeverOnAStandardDescriptor()
    {
        QFETCH(bool, traced);
        const QString tracePath = path("trace");
        ScopedEnv trace("ELEXS_TRACE", traced ? tracePath.toLocal8Bit() : QByteArray());
        if (!traced)
            writeFile(userFile(), "record on\n");
        std::fflush(stdout);
        const int savedInput = ::dup(STDIN_FILENO);
        const int savedOutput = ::dup(STDOUT_FILENO);
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        const int16_t opened = OPENCOM("COM4:38400,N,8,2");
        SENDBYTE(DeviceSimulator::kCmdBurst);
        const int free0 = ::open("/dev/null", O_RDONLY); // what the log would have taken
        const int free1 = ::open("/dev/null", O_RDONLY);
        ::dup2(savedInput, STDIN_FILENO);
        ::dup2(savedOutput, STDOUT_FILENO);
        ::close(savedInput);
        ::close(savedOutput);
        for (const int fd : {free0, free1}) {
            if (fd > STDOUT_FILENO)
                ::close(fd);
        }
        QCOMPARE(opened, 1);
        QCOMPARE(free0, STDIN_FILENO);
        QCOMPARE(free1, STDOUT_FILENO);
        const QStringList lines = fileLines(traced ? tracePath : recordFiles().value(0));
        QCOMPARE(lines.size(), 4); // CLOCK, OPENCOM, READWAIT, SENDBYTE
        QVERIFY2(lines.last().endsWith(QLatin1String(" SENDBYTE 3")), qPrintable(lines.last()));
    }

private:
    QString path(const char *name) const { return m_home->filePath(QLatin1String(name)); }
    QString userFile() const { return path("config") + QStringLiteral("/elexs/record"); }
    QString systemFile() const { return path("etc") + QStringLiteral("/record"); }
    QString folder() const { return path("state") + QStringLiteral("/elexs"); }
    QString problemFile() const { return path("state") + QStringLiteral("/elexs-record-problem"); }
    QStringList recordFiles() const
    {
        QStringList files;
        for (const QString &name : QDir(folder()).entryList({QStringLiteral("record-*.log")},
                                                            QDir::Files, QDir::Name))
            files.append(folder() + QLatin1Char('/') + name);
        return files;
    }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ScopedEnv> m_config;
    std::unique_ptr<ScopedEnv> m_state;
    std::unique_ptr<ScopedEnv> m_system;
    std::unique_ptr<ScopedEnv> m_noTrace;
    std::unique_ptr<LinkedDevice> m_line;
};

QTEST_GUILESS_MAIN(TestElexsRecord)
#include "test_elexs_record.moc"
