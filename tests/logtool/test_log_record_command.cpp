// velorin-log record: switching the record on and off in the setting files, as a technician
// does, and what it says about the record the library then keeps.
#include "EditorSaving.h"
#include "ElexsTestSupport.h"
#include "FileSizeLimit.h"
#include "ProgramRun.h"
#include "RecordLocation.h"
#include "SmallDisk.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An absent or unreadable file gives the same empty array as an empty one, so a comparison with an
// empty array does not tell them apart.
QByteArray contentOf(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace

class TestLogRecordCommand : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The directory comes first because path() reads m_home, and the setBoth() calls below
        // build their values from it.
        m_home = std::make_unique<QTemporaryDir>();
        m_environment = QProcessEnvironment::systemEnvironment();
        // keys() returns a list of its own, so removing entries does not disturb the loop. It has
        // to run before setBoth(), or it would remove the ELEXS_ variable set there.
        for (const QString &name : m_environment.keys()) {
            if (name.startsWith(QLatin1String("ELEXS_")))
                m_environment.remove(name);
        }
        setBoth("XDG_CONFIG_HOME", path("config"));
        setBoth("XDG_STATE_HOME", path("state"));
        setBoth("ELEXS_SYSTEM_DIR_FOR_TESTS", path("etc"));
        // Set for this process alone; the child's copy lost an inherited ELEXS_TRACE in the loop
        // above.
        m_noTrace = std::make_unique<ScopedEnv>("ELEXS_TRACE", QByteArray());
    }
    void cleanup()
    {
        // The variables are let go before the directory they point into is removed. The same test
        // object serves the next row, so without the clear() old entries would pile up in
        // m_scoped.
        m_noTrace.reset();
        m_scoped.clear();
        m_home.reset();
    }

    // The system's setting for everyone, the user's own winning over it both ways.
    void onAndOffForTheUserAndTheSystem()
    {
        ProgramRun run = logtool({"record"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QLatin1String("The record is off: no setting switches it on")),
                 qPrintable(run.out));

        QCOMPARE(logtool({"record", "on", "--system"}).exitCode, 0);
        QCOMPARE(contentOf(systemFile()), QByteArray("record on\n"));
        run = logtool({"record"});
        QVERIFY2(run.out.startsWith(QStringLiteral("The record is on, from %1:1 (the system's setting).")
                                        .arg(systemFile())),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("It is kept in %1, at most 1 GiB.").arg(folder())),
                 qPrintable(run.out));

        run = logtool({"record", "off"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(contentOf(userFile()), QByteArray("record off\n"));
        QVERIFY2(logtool({"record"}).out.startsWith(
                     QStringLiteral("The record is off, from %1:1 (this user's setting).").arg(userFile())),
                 qPrintable(run.out));

        QCOMPARE(logtool({"record", "on"}).exitCode, 0);
        QCOMPARE(logtool({"record", "off", "--system"}).exitCode, 0);
        QCOMPARE(contentOf(systemFile()), QByteArray());
        run = logtool({"record"});
        QVERIFY2(run.out.startsWith(QStringLiteral("The record is on, from %1:1 (this user's setting).")
                                        .arg(userFile())),
                 qPrintable(run.out));
    }

    // Only the record line changes: comments, other settings, line ends and later duplicates.
    void anEditKeepsTheRestOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("appended") << QByteArray("# mine\nlimit 2G\n")
                                  << QByteArray("# mine\nlimit 2G\nrecord on\n");
        QTest::newRow("replaced, comment and CR kept, duplicate dropped")
            << QByteArray("# mine\r\nrecord off   # for now\r\nfolder /srv/r\r\nrecord off\r\n")
            << QByteArray("# mine\r\nrecord on  # for now\r\nfolder /srv/r\r\n");
        QTest::newRow("a bad record line mended") << QByteArray("record maybe\n")
                                                  << QByteArray("record on\n");
        QTest::newRow("no newline at the end") << QByteArray("limit 2G") << QByteArray("limit 2G\nrecord on\n");
    }
    void anEditKeepsTheRestOfTheFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        writeFile(userFile(), before);
        const ProgramRun run = logtool({"record", "on"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(contentOf(userFile()), after);
    }

    // A setting as Notepad, PowerShell or another editor saves it, with a folder whose path has
    // blanks: the status shows that folder, and record off edits the file in its own encoding;
    // a file in an encoding no reader can be sure of is refused, said so, and left as it was.
    void aSettingAsAnEditorSavesIt_data() { addSavingRows(); }
    void aSettingAsAnEditorSavesIt()
    {
        QFETCH(Saving, saving);
        QFETCH(QString, refusal);
        const QString chosen = path("state") + QStringLiteral("/Anna Maria/my  r\u00e9cord");
        const auto text = [&](const char *state) {
            return "# the seeder\u00b4s record\nrecord " + QByteArray(state) + "\nfolder " + chosen.toUtf8() + "  # under a profile\n";
        };
        const QByteArray before = savedAs(saving, text("on"));
        writeFile(userFile(), before);

        ProgramRun run = logtool({"record"});
        if (!refusal.isEmpty()) {
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.out.startsWith(QLatin1String("The record is off: no setting switches it on")), qPrintable(run.out));
            QVERIFY2(run.err.contains(QStringLiteral("ELEXS: cannot read the record's setting %1: %2").arg(userFile(), refusal)),
                     qPrintable(run.err));
            run = logtool({"record", "off"});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(QStringLiteral("velorin-log: cannot read %1: %2").arg(userFile(), refusal)), qPrintable(run.err));
            QCOMPARE(contentOf(userFile()), before);
            return;
        }
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY2(run.out.startsWith(QStringLiteral("The record is on, from %1:2 (this user's setting).").arg(userFile())),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("It is kept in %1, at most 1 GiB.").arg(chosen)), qPrintable(run.out));

        run = logtool({"record", "off"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(contentOf(userFile()), savedAs(saving, text("off")));
    }

    // The library records through the setting alone; the status says where, how much and when,
    // and the other subcommands find the same files.
    void theStatusDescribesWhatTheLibraryRecorded()
    {
        QCOMPARE(logtool({"record", "on"}).exitCode, 0);
        {
            LinkedDevice line;
            line.device.useConstant(5);
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
            runStartExchange(200);
            runBurstExchange();
            CLOSECOM();
            QFile::remove(userFile());
            CapturedStderr quiet;
            QCOMPARE(OPENCOM("COM4:bad"), 0); // lets go of the record
        }
        QCOMPARE(logtool({"record", "on"}).exitCode, 0);

        const std::vector<std::string> files = recordFiles();
        QCOMPARE(files.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(recordFolder()), folder());
        const QString file = QString::fromStdString(files[0]);
        QCOMPARE(QFileInfo(file).path(), folder());
        const QString clock = fileLines(file).value(0).section(QLatin1Char(' '), 2);

        const ProgramRun run = logtool({"record"});
        QCOMPARE(run.exitCode, 0);
        const QRegularExpression holds(QStringLiteral("It holds ([\\d.]+ KiB) in 1 file, from (\\S+) to (\\S+)\\."));
        const QRegularExpressionMatch match = holds.match(run.out);
        QVERIFY2(match.hasMatch(), qPrintable(run.out));
        QVERIFY(QFileInfo(file).size() > 1024);
        QCOMPARE(match.captured(2), clock);
        const QDateTime from = QDateTime::fromString(match.captured(2), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(match.captured(3), Qt::ISODateWithMs);
        QVERIFY2(from.isValid() && to.isValid() && from.msecsTo(to) >= 0 && from.msecsTo(to) < 5000,
                 qPrintable(run.out));
    }

    // The status counts the record as the library's bound does: this user's record files, by
    // the room they take on disk. A sparse file, a folder named like a record file and another
    // user's file in a shared folder would make a record look full that the bound keeps.
    void theStatusCountsAsTheBoundDoes()
    {
        writeFile(userFile(), "record on\n");
        const QString mine = folder() + QStringLiteral("/record-20261219T093000Z-77-001.log");
        writeFile(mine, QByteArray(16384, 'r'));
        const QString sparse = folder() + QStringLiteral("/record-20261219T093100Z-77-002.log");
        writeFile(sparse, QByteArray());
        QVERIFY(QFile::resize(sparse, qint64(50) << 20));
        QVERIFY(QDir().mkpath(folder() + QStringLiteral("/record-20261219T093200Z-77-003.log")));
        if (::geteuid() == 0) {
            const QString theirs = folder() + QStringLiteral("/record-20261219T093300Z-88-001.log");
            writeFile(theirs, QByteArray(1 << 20, 't'));
            QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        }
        struct stat held {};
        QCOMPARE(::stat(QFile::encodeName(mine).constData(), &held), 0);
        struct stat hole {};
        QCOMPARE(::stat(QFile::encodeName(sparse).constData(), &hole), 0);
        const qint64 kib = (qint64(held.st_blocks) + qint64(hole.st_blocks)) * 512 / 1024;
        QVERIFY2(kib >= 16 && kib < 1024, qPrintable(QString::number(kib)));

        const ProgramRun run = logtool({"record"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("It holds %1 KiB in 2 files, from ").arg(kib)), qPrintable(run.out));
    }

    // A folder the library would refuse (a link, a file, another user's folder): record on and
    // record say so and fail, instead of promising a record that is never written.
    void aFolderThatCannotHoldTheRecordIsTold_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a link to another folder") << QStringLiteral("link") << QStringLiteral("symbolic link");
        QTest::newRow("a plain file") << QStringLiteral("file") << QStringLiteral("a file, not a folder");
        QTest::newRow("another user's folder") << QStringLiteral("folder") << QStringLiteral("another user");
    }
    void aFolderThatCannotHoldTheRecordIsTold()
    {
        QFETCH(QString, planted);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(path("state")));
        QVERIFY(QDir().mkpath(path("elsewhere")));
        if (planted == QLatin1String("link")) {
            QVERIFY(QFile::link(path("elsewhere"), folder()));
        } else if (planted == QLatin1String("file")) {
            writeFile(folder(), "not a folder\n");
        } else {
            if (::geteuid() != 0)
                QSKIP("needs root, to give the folder to another user");
            QVERIFY(QDir().mkpath(folder()));
            QCOMPARE(::chown(QFile::encodeName(folder()).constData(), 65534, 65534), 0);
        }
        const QString told = QStringLiteral("the record cannot be kept in %1: ").arg(folder());
        for (const QStringList &arguments : {QStringList{"record", "on"}, QStringList{"record"}}) {
            const ProgramRun run = logtool(arguments);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(told) && run.err.contains(reason), qPrintable(run.err));
            QVERIFY2(!run.out.contains(QLatin1String("It is kept in")), qPrintable(run.out));
            QVERIFY2(!run.out.contains(QLatin1String("It holds")), qPrintable(run.out));
        }
        QCOMPARE(contentOf(userFile()), QByteArray("record on\n"));
        QVERIFY(QDir(path("elsewhere")).isEmpty());
    }

    // What the library could not do, left in its problem file for a program started from the
    // menu, is shown by record.
    void theLibrarysLastProblemIsShown()
    {
        QCOMPARE(logtool({"record", "on"}).exitCode, 0);
        const QByteArray told = "cannot begin a record file in " + folder().toLocal8Bit()
                                + ": Permission denied; record lines are lost until it can";
        writeFile(path("state") + QStringLiteral("/elexs-record-problem"),
                  "2026-12-19T10:32:00+0100 " + told + "\n");
        const ProgramRun run = logtool({"record"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("The program said at 2026-12-19T10:32:00+0100: %1")
                                      .arg(QString::fromLocal8Bit(told))),
                 qPrintable(run.out));
    }

    // The record's folder fills while the program records: record tells what the library could
    // not do, from the problem file it leaves while lines are lost, and how much room is left;
    // once there is room again and a line is written, the problem is gone.
    void aFullRecordFolderIsTold_data()
    {
        QTest::addColumn<bool>("smallDisk");
        QTest::newRow("a full disk") << true;
        QTest::newRow("a file size limit") << false;
    }
    void aFullRecordFolderIsTold()
    {
        QFETCH(bool, smallDisk);
        QVERIFY(QDir().mkpath(folder()));
        const std::unique_ptr<SmallDisk> disk = smallDisk ? SmallDisk::mountedOn(folder(), QStringLiteral("64k")) : nullptr;
        if (smallDisk && !disk)
            QSKIP("needs a small disk: root, and leave to mount a tmpfs (the file size limit row runs anyway)");
        QCOMPARE(logtool({"record", "on"}).exitCode, 0);
        LinkedDevice line;
        line.device.useConstant(5);
        const auto letGo = qScopeGuard([&] {
            QFile::remove(userFile());
            CapturedStderr quiet;
            OPENCOM("COM4:bad"); // the record lets go of its folder, before it is unmounted
        });
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        QCOMPARE(runStartExchange(200), QList<int>(23, 5));
        const QString part = QString::fromStdString(recordFiles().at(0));
        const QString filler = folder() + QStringLiteral("/filler");
        std::unique_ptr<FileSizeLimit> limit;
        ProgramRun run;
        QDateTime losing;
        {
            CapturedStderr told;
            if (smallDisk)
                disk->fill(filler);
            else
                limit = std::make_unique<FileSizeLimit>(rlim_t(QFileInfo(part).size()));
            for (int i = 0; i < 300; ++i) // past the disk's last page the part has begun
                TIMEINIT();
            QCOMPARE(runBurstExchange(), QList<int>(20, 5)); // the line works on
            QCOMPARE(told.lines().size(), 1);
            losing = QDateTime::currentDateTime();
            QTest::qWait(1100);
            for (int i = 0; i < 20; ++i) // refused, yet a full tmpfs still sets the file's time
                TIMEINIT();
            run = logtool({"record"});
        }
        QCOMPARE(run.exitCode, 0);
        const QRegularExpression problem(QStringLiteral(
            "\nThe program said at \\S+: the record in %1 is losing lines: [^;]+; the line itself works on \\(%2; it goes "
            "once the record works again\\)\\.\n").arg(QRegularExpression::escape(folder()),
                                                        QRegularExpression::escape(problemFile())));
        QVERIFY2(problem.match(run.out).hasMatch(), qPrintable(run.out));
        // The record ends with the last line it holds, before the lines were lost.
        const QRegularExpressionMatch span =
            QRegularExpression(QStringLiteral("\nIt holds [^,]+, from (\\S+) to (\\S+)\\.\n")).match(run.out);
        QVERIFY2(span.hasMatch(), qPrintable(run.out));
        const QDateTime ends = QDateTime::fromString(span.captured(2), Qt::ISODateWithMs);
        QVERIFY2(ends.isValid() && ends <= losing, qPrintable(span.captured(0)));
        if (smallDisk) {
            QVERIFY2(run.out.contains(QLatin1String("\nIts file system has 0 bytes free: less than a minute of Auto "
                                                    "polling.\n")),
                     qPrintable(run.out));
            QVERIFY2(run.err.contains(QStringLiteral("the file system of %1 has only 0 bytes free, less than 5 minutes "
                                                     "of Auto polling")
                                          .arg(folder())),
                     qPrintable(run.err));
        }

        if (smallDisk)
            QVERIFY(QFile::remove(filler));
        else
            limit.reset();
        TIMEINIT();
        run = logtool({"record"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!run.out.contains(QLatin1String("The program said")), qPrintable(run.out));
    }

    // A disk filled to the byte, with the problem file's folder on it. Filled while the
    // program records, the reserve the record took when it began gives back room for the
    // problem file and no more, so that the record finds none left over and the problem file
    // stays while the program polls on, for velorin-log record to show. Full before the record
    // began, there is no reserve, and the room velorin-log record tells is the only word. Once
    // there is room, the problem file goes and the reserve is whole. It is no part of the record.
    void aReallyFullDiskStillLeavesTheProblemFile_data()
    {
        QTest::addColumn<bool>("fullBefore");
        QTest::newRow("filled while the program records") << false;
        QTest::newRow("full before the record began") << true;
    }
    void aReallyFullDiskStillLeavesTheProblemFile()
    {
        QFETCH(bool, fullBefore);
        QVERIFY(QDir().mkpath(path("state")));
        SmallDisk disk(path("state"), QStringLiteral("128k"));
        if (!disk.mounted())
            QSKIP("needs a small disk for the record and the problem file: root, and leave to mount a tmpfs");
        QCOMPARE(logtool({"record", "on"}).exitCode, 0);
        LinkedDevice line;
        line.device.useConstant(5);
        const auto letGo = qScopeGuard([&] {
            QFile::remove(userFile());
            CapturedStderr quiet;
            OPENCOM("COM4:bad"); // the record lets go of its folder, before it is unmounted
        });
        const QString reserve = path("state") + QStringLiteral("/.elexs-record-reserve");
        const auto reserveIsWhole = [&] {
            struct stat info {};
            return ::lstat(QFile::encodeName(reserve).constData(), &info) == 0 && S_ISREG(info.st_mode)
                   && (info.st_mode & 07777) == 0600 && info.st_uid == ::geteuid() && info.st_size == 16 * 1024
                   && qint64(info.st_blocks) * 512 >= info.st_size; // written, not sparse
        };
        const QString filler = path("state") + QStringLiteral("/filler");
        CapturedStderr told;
        if (fullBefore)
            disk.fill(filler);
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        QCOMPARE(reserveIsWhole(), !fullBefore);
        const QString part = QString::fromStdString(recordFiles().at(0));
        if (!fullBefore)
            disk.fill(filler);

        // Polled until a whole Start cycle finds no room in the record.
        for (qint64 before = -1, cycle = 0; cycle < 100 && QFileInfo(part).size() != before; ++cycle) {
            before = QFileInfo(part).size();
            QCOMPARE(runStartCycle(), QList<int>(43, 5));
        }
        const QByteArray problem = contentOf(problemFile());
        const QString losing = QStringLiteral("the record in %1 is losing lines: %2; the line itself works on")
                                   .arg(folder(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
        if (fullBefore)
            QVERIFY2(!QFile::exists(problemFile()), problem.constData());
        else
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d{4} %1\n$")
                                            .arg(QRegularExpression::escape(losing)))
                         .match(QString::fromLocal8Bit(problem))
                         .hasMatch(),
                     problem.constData());
        const qint64 recorded = QFileInfo(part).size();
        for (int cycle = 0; cycle < 4; ++cycle)
            QCOMPARE(runStartCycle(), QList<int>(43, 5));
        for (int i = 0; i < 1000; ++i) // ~25 KB of lines: more than the whole reserve
            TIMEINIT();
        // No line went in since: the room given back was the problem file's, and what is left
        // of the reserve stays for the next one.
        QCOMPARE(QFileInfo(part).size(), recorded);
        QVERIFY(!contentOf(part).contains(" LOSTLINES "));
        QCOMPARE(told.lines().size(), 1); // standard error heard of it once
        QCOMPARE(contentOf(problemFile()), problem);
        if (!fullBefore)
            QVERIFY2(QFileInfo(reserve).size() > 0, "the reserve was given back whole");

        ProgramRun run = logtool({"record"});
        QCOMPARE(run.exitCode, 0);
        if (fullBefore) {
            QVERIFY2(!run.out.contains(QLatin1String("The program said")), qPrintable(run.out));
            QVERIFY2(run.out.contains(QLatin1String("\nIts file system has 0 bytes free: less than a minute of Auto "
                                                    "polling.\n")),
                     qPrintable(run.out));
        } else {
            QVERIFY2(run.out.contains(QStringLiteral("\nThe program said at %1: %2 (%3; it goes once the record works again).\n")
                                          .arg(QString::fromLocal8Bit(problem.left(problem.indexOf(' '))), losing,
                                               problemFile())),
                     qPrintable(run.out));
        }
        QVERIFY2(QRegularExpression(QStringLiteral("\nIt holds [^\n]* 1 (empty )?file[,:] ")).match(run.out).hasMatch(),
                 qPrintable(run.out));
        QVERIFY2(!run.out.contains(QLatin1String("reserve")), qPrintable(run.out));

        QVERIFY(QFile::remove(filler));
        QCOMPARE(runStartCycle(), QList<int>(43, 5));
        QVERIFY2(!QFile::exists(problemFile()), "the problem file outlived the full disk");
        QVERIFY2(reserveIsWhole(), "the reserve was not made whole again");
        QVERIFY(QRegularExpression(QStringLiteral(" LOSTLINES [1-9]\\d*\n")).match(QString::fromLatin1(contentOf(part))).hasMatch());
        run = logtool({"record"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!run.out.contains(QLatin1String("The program said")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QLatin1String(" in 1 file, from ")), qPrintable(run.out));
    }

    // A disk that is full when the program starts: record on warns that there is no room, and
    // the part begun holds no line. record and summary say what such a file is, rather than
    // give a time span or an empty log for it.
    void aPartBegunOnAFullDiskIsToldEmpty_data()
    {
        QTest::addColumn<bool>("smallDisk");
        QTest::newRow("a full disk") << true;
        QTest::newRow("a file size limit of nothing") << false;
    }
    void aPartBegunOnAFullDiskIsToldEmpty()
    {
        QFETCH(bool, smallDisk);
        QVERIFY(QDir().mkpath(folder()));
        const std::unique_ptr<SmallDisk> disk = smallDisk ? SmallDisk::mountedOn(folder(), QStringLiteral("16k")) : nullptr;
        if (smallDisk && !disk)
            QSKIP("needs a small disk: root, and leave to mount a tmpfs (the file size limit row runs anyway)");
        ProgramRun on;
        if (smallDisk) {
            disk->fill(folder() + QStringLiteral("/filler"));
            on = logtool({"record", "on"});
            QVERIFY2(on.err.contains(QStringLiteral("velorin-log: the file system of %1 has only 0 bytes free, less "
                                                    "than 5 minutes of Auto polling: ")
                                         .arg(folder())),
                     qPrintable(on.err));
        } else {
            on = logtool({"record", "on"});
            QCOMPARE(on.err, QString());
        }
        QCOMPARE(on.exitCode, 0); // the record is on; it works once there is room
        QVERIFY2(on.out.contains(QLatin1String("It is kept in")), qPrintable(on.out));
        {
            LinkedDevice line;
            line.device.useConstant(5);
            const auto letGo = qScopeGuard([&] {
                QFile::remove(userFile());
                CapturedStderr quiet;
                OPENCOM("COM4:bad");
            });
            CapturedStderr quiet;
            std::unique_ptr<FileSizeLimit> limit;
            if (!smallDisk)
                limit = std::make_unique<FileSizeLimit>(0);
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
            QCOMPARE(runStartExchange(200), QList<int>(23, 5));
            CLOSECOM();
        }
        QCOMPARE(recordFiles().size(), std::size_t(1));
        QCOMPARE(QFileInfo(QString::fromStdString(recordFiles().at(0))).size(), 0);

        const ProgramRun record = logtool({"record"});
        QCOMPARE(record.exitCode, 0);
        QVERIFY2(record.out.contains(QLatin1String("\nIt holds no line: 1 empty file, begun while the disk was full "
                                                   "(or at a file size limit); the lines meant for it were lost.\n")),
                 qPrintable(record.out));
        QVERIFY2(!record.out.contains(QLatin1String(" from ")), qPrintable(record.out));

        const ProgramRun summary = logtool({"summary"});
        QCOMPARE(summary.exitCode, 0);
        QVERIFY2(summary.out.contains(QStringLiteral("\nEmpty files: 1\n  %1: a part of the record begun while the disk "
                                                     "was full (or at a file size limit), its lines lost\n")
                                          .arg(QString::fromStdString(recordFiles().at(0)))),
                 qPrintable(summary.out));
    }

    // A full disk or a file size limit: the setting file keeps every byte and the command fails
    // with the reason, for the user's file and the system's alike.
    void aFullDiskLeavesTheSettingAsItWas_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("smallDisk");
        for (const bool smallDisk : {true, false}) {
            const char *how = smallDisk ? "a full disk" : "a file size limit";
            QTest::addRow("record on, %s", how) << QStringList{"record", "on"} << smallDisk;
            QTest::addRow("record off, %s", how) << QStringList{"record", "off"} << smallDisk;
            QTest::addRow("record on --system, %s", how) << QStringList{"record", "on", "--system"} << smallDisk;
        }
    }
    void aFullDiskLeavesTheSettingAsItWas()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, smallDisk);
        const bool system = arguments.contains(QLatin1String("--system"));
        const QString file = system ? systemFile() : userFile();
        const QString folderOfFile = QFileInfo(file).path();
        const QByteArray before = arguments.value(1) == QLatin1String("on")
                                      ? QByteArray("# kept for support\nlimit 2G\nrecord off  # for now\n")
                                      : QByteArray("# kept for support\nlimit 2G\nrecord on  # for now\n");
        QVERIFY(QDir().mkpath(folderOfFile));
        std::function<void()> limit;
        auto unmount = qScopeGuard([&] {
            if (smallDisk)
                QProcess::execute(QStringLiteral("umount"), {folderOfFile});
        });
        if (smallDisk) {
            QProcess mount;
            mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                  QStringLiteral("size=16k"), QStringLiteral("tmpfs"), folderOfFile});
            if (::geteuid() != 0 || !mount.waitForFinished(5000) || mount.exitCode() != 0) {
                unmount.dismiss();
                QSKIP("needs a small disk: root, and leave to mount a tmpfs (the size limit rows run anyway)");
            }
            writeFile(file, before);
            QFile filler(folderOfFile + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
        } else {
            writeFile(file, before);
            limit = [] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit small{16, 16};
                ::setrlimit(RLIMIT_FSIZE, &small);
            };
        }
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);

        const ProgramRun run = logtool(arguments, limit);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("cannot write %1: ").arg(file))
                     && run.err.contains(QLatin1String("it is left as it was")),
                 qPrintable(run.err));
        QVERIFY2(!run.out.contains(QLatin1String("The record is")), qPrintable(run.out));
        QCOMPARE(contentOf(file), before);
        QCOMPARE(QFileInfo(file).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
        QStringList left = QDir(folderOfFile).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("filler"));
        QCOMPARE(left, QStringList{QStringLiteral("record")});
    }

    // A successful edit keeps the file's mode: a setting made readable to a group stays so.
    void anEditKeepsTheFileMode()
    {
        writeFile(userFile(), "limit 2G\n");
        QCOMPARE(::chmod(QFile::encodeName(userFile()).constData(), 0640), 0);
        QCOMPARE(logtool({"record", "on"}).exitCode, 0);
        QCOMPARE(contentOf(userFile()), QByteArray("limit 2G\nrecord on\n"));
        QCOMPARE(QFileInfo(userFile()).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
        QCOMPARE(QDir(QFileInfo(userFile()).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("record")});
    }

    // A setting file kept elsewhere behind a link, the user's or the machine's: record on writes
    // the file it leads to, whole, in its mode, and the link stays; the library then reads
    // the change through the link.
    void aLinkedSettingIsWrittenWhereItLeads_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("the user's") << QStringList{"record", "on"};
        QTest::newRow("the system's") << QStringList{"record", "on", "--system"};
    }
    void aLinkedSettingIsWrittenWhereItLeads()
    {
        QFETCH(QStringList, arguments);
        const QString file = arguments.contains(QLatin1String("--system")) ? systemFile() : userFile();
        const QString elsewhere = path("dotfiles") + QStringLiteral("/record");
        writeFile(elsewhere, "# shared\nlimit 2G\nrecord off\n");
        QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0640), 0);
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(QFile::link(elsewhere, file));

        QCOMPARE(logtool(arguments).exitCode, 0);
        QCOMPARE(QFileInfo(file).symLinkTarget(), elsewhere);
        QCOMPARE(contentOf(elsewhere), QByteArray("# shared\nlimit 2G\nrecord on\n"));
        QCOMPARE(QFileInfo(elsewhere).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
        QCOMPARE(QDir(path("dotfiles")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("record")});
        const ProgramRun status = logtool({"record"});
        QVERIFY2(status.out.startsWith(QStringLiteral("The record is on, from %1:3").arg(file)), qPrintable(status.out));
    }

    void wrongUseIsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown word") << QStringList{"record", "maybe"};
        QTest::newRow("--system alone") << QStringList{"record", "--system"};
        QTest::newRow("two actions") << QStringList{"record", "on", "off"};
        QTest::newRow("unknown subcommand") << QStringList{"recrod"};
    }
    void wrongUseIsRefused()
    {
        QFETCH(QStringList, arguments);
        const ProgramRun run = logtool(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains(QLatin1String("Usage: velorin-log")));
        QVERIFY(!QFile::exists(userFile()));
    }

    // Without root, the system's file is left alone with a plain word on how to do it.
    void theSystemSettingNeedsRoot()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to run the command as another user");
        // Without this variable the command turns to /etc/elexs, the path expected in the message.
        // The next init() builds the environment anew, so the removal does not reach other tests.
        m_environment.remove(QStringLiteral("ELEXS_SYSTEM_DIR_FOR_TESTS"));
        QProcess command;
        command.setProcessEnvironment(m_environment);
        // setpriv changes the user and group, drops the extra groups and then runs velorin-log in
        // its own place, so the exit code read below is the command's.
        command.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), siblingProgram("velorin-log"),
                       QStringLiteral("record"), QStringLiteral("on"), QStringLiteral("--system")});
        QVERIFY(command.waitForFinished(10000));
        // By convention 126 means the program could not be run and 127 that it was not found, as
        // when uid 65534 may not enter the build folder.
        if (command.exitCode() == 126 || command.exitCode() == 127)
            QSKIP("velorin-log is not reachable for uid 65534 from this build folder");
        QCOMPARE(command.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(command.readAllStandardError());
        QVERIFY2(err.contains(QLatin1String("/etc/elexs/record can only be changed as root: sudo "
                                            "velorin-log record on --system")),
                 qPrintable(err));
    }

private:
    QString path(const char *name) const { return m_home->filePath(QLatin1String(name)); }
    QString userFile() const { return path("config") + QStringLiteral("/elexs/record"); }
    QString systemFile() const { return path("etc") + QStringLiteral("/record"); }
    QString folder() const { return path("state") + QStringLiteral("/elexs"); }
    QString problemFile() const { return path("state") + QStringLiteral("/elexs-record-problem"); }

    // For velorin-log's environment and this process's library alike.
    void setBoth(const char *name, const QString &value)
    {
        m_environment.insert(QLatin1String(name), value);
        m_scoped.emplace_back(std::make_unique<ScopedEnv>(name, value.toLocal8Bit()));
    }

    // childSetup, when given, runs in the child before velorin-log starts (a resource limit).
    ProgramRun logtool(const QStringList &arguments, const std::function<void()> &childSetup = {})
    {
        QProcess command;
        command.setProcessEnvironment(m_environment);
        if (childSetup)
            command.setChildProcessModifier(childSetup);
        return runToEnd(command, siblingProgram("velorin-log"), arguments, 10000);
    }

    // Declared before the ScopedEnv members, so it is destroyed after them if cleanup() did not
    // run.
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<ScopedEnv>> m_scoped;
    std::unique_ptr<ScopedEnv> m_noTrace;
};

QTEST_GUILESS_MAIN(TestLogRecordCommand)
#include "test_log_record_command.moc"
