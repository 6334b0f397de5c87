// The record: the line log kept from a setting file, with nothing in the environment, in a
// bounded folder that only its user can read.
#include "DeviceSimulator.h"
#include "ElexsTestSupport.h"
#include "TestFiles.h"
#include "elexs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using devsim::DeviceSimulator;

namespace {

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
        for (int i = 0; i < 4000; ++i) // ~20 bytes a line: ~80 KB
            TIMEINIT();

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

    // The record is never written through a link: a folder that is a link, or is someone
    // else's, is refused once on standard error, and the line works on.
    void aFolderSomeoneElsePlantedIsRefused_data()
    {
        QTest::addColumn<bool>("asLink");
        QTest::newRow("a link to another folder") << true;
        QTest::newRow("another user's folder") << false;
    }
    void aFolderSomeoneElsePlantedIsRefused()
    {
        QFETCH(bool, asLink);
        const QString elsewhere = path("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir().mkpath(path("state")));
        if (asLink) {
            QVERIFY(QFile::link(elsewhere, folder()));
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
        QVERIFY2(told[0].contains(asLink ? QLatin1String("link") : QLatin1String("another user")),
                 qPrintable(told[0]));
        QVERIFY(QDir(elsewhere).isEmpty());
        QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
    }

    // A full disk loses record lines, never a call, told once; no half line is left behind.
    void aFullDiskLosesLinesNotCalls()
    {
        QVERIFY(QDir().mkpath(folder()));
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=64k,mode=0700"), QStringLiteral("tmpfs"), folder()});
        if (::geteuid() != 0 || !mount.waitForFinished(5000) || mount.exitCode() != 0)
            QSKIP("needs a small disk: root, and leave to mount a tmpfs");
        const auto unmount = qScopeGuard([&] {
            QFile::remove(userFile());
            CapturedStderr quiet;
            OPENCOM("COM4:bad"); // the record lets go of the folder
            QProcess::execute(QStringLiteral("umount"), {folder()});
        });
        writeFile(userFile(), "record on\n");
        m_line->device.useConstant(9);
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        for (int i = 0; i < 5000; ++i) // ~100 KB of lines
            TIMEINIT();
        SENDBYTE(DeviceSimulator::kCmdBurst);
        QCOMPARE(READBYTE(), 9);
        const QStringList told = err.lines();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QLatin1String("is losing lines")), qPrintable(told[0]));
        QFile recorded(recordFiles().value(0));
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QByteArray content = recorded.readAll();
        QVERIFY(content.size() > 30000);
        QVERIFY(content.endsWith('\n'));
        const QRegularExpression whole(QStringLiteral("^\\d+\\.\\d{6} [A-Z]+( \\S+)*$"));
        for (const QByteArray &line : content.chopped(1).split('\n'))
            QVERIFY2(whole.match(QString::fromLatin1(line)).hasMatch(), line.constData());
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

private:
    QString path(const char *name) const { return m_home->filePath(QLatin1String(name)); }
    QString userFile() const { return path("config") + QStringLiteral("/elexs/record"); }
    QString systemFile() const { return path("etc") + QStringLiteral("/record"); }
    QString folder() const { return path("state") + QStringLiteral("/elexs"); }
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
