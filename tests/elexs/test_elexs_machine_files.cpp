// The machine's setting files on Linux, /etc/elexs/ports and record, which set every user's
// ports and record: taken when only root (or the user running, whose own file comes first
// anyway) owns them and their folder and neither group nor others may write them; skipped and
// told, once and with the commands that mend them, otherwise. Driven end to end: the library
// opens the simulated device that the machine's ports file names and keeps the record its
// record file asks for, and velorin-ports' listing shows the files as the library takes them.
// The folder standing in for /etc/elexs is the test's (ELEXS_SYSTEM_DIR_FOR_TESTS); the rows
// with another user's files need root to give them away, and are skipped for anyone else.
#include "DeviceSimulator.h"
#include "ElexsTestSupport.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "elexs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using devsim::DeviceSimulator;
using namespace std::chrono_literals;

namespace {

// COM200, so that the default, /dev/ttyS199, is a device no machine has: a skipped ports file
// shows as an open that fails.
constexpr const char *kMode = "COM200:38400,N,8,2";
constexpr uid_t kNobody = 65534;

QString userName(uid_t id)
{
    const struct passwd *entry = ::getpwuid(id);
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(id);
}

QString groupName(gid_t id)
{
    const struct group *entry = ::getgrgid(id);
    return entry != nullptr ? QString::fromLocal8Bit(entry->gr_name) : QString::number(id);
}

} // namespace

class TestElexsMachineFiles : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_device = std::make_unique<DeviceSimulator>();
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", path("config").toLocal8Bit());
        m_state = std::make_unique<ScopedEnv>("XDG_STATE_HOME", path("state").toLocal8Bit());
        m_system = std::make_unique<ScopedEnv>("ELEXS_SYSTEM_DIR_FOR_TESTS", folder().toLocal8Bit());
        m_variable = std::make_unique<ScopedEnv>("ELEXS_COM200", QByteArray());
        m_noTrace = std::make_unique<ScopedEnv>("ELEXS_TRACE", QByteArray());
    }
    void cleanup()
    {
        CLOSECOM();
        ::chmod(QFile::encodeName(folder()).constData(), 0755);
        {
            // The record setting gone: the record stops.
            CapturedStderr quiet;
            QFile::remove(folder() + QStringLiteral("/ports"));
            QFile::remove(folder() + QStringLiteral("/record"));
            QCOMPARE(OPENCOM("COM200:bad"), 0);
        }
        m_noTrace.reset();
        m_variable.reset();
        m_system.reset();
        m_state.reset();
        m_config.reset();
        m_device.reset();
        m_home.reset();
    }

    void machineFilesTakenOnlyWhenNoOtherUserMayChangeThem_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("owned"); // whose files: "", "nobody's", "nobody's folder", "a link to nobody's"
        QTest::addColumn<QString>("why");   // why they are skipped; empty: taken
        const QString group = groupName(::getegid());
        const QString nobody = userName(kNobody);
        QTest::newRow("root's folder 0755 and files 0644") << 0755 << 0644 << QString() << QString();
        QTest::newRow("files any user may write") << 0755 << 0666 << QString()
                                                  << QStringLiteral("any user of this PC may change it");
        QTest::newRow("files their group may write")
            << 0755 << 0664 << QString() << QStringLiteral("the users of group %1 may change it").arg(group);
        QTest::newRow("a folder its group may write")
            << 0775 << 0644 << QString() << QStringLiteral("the users of group %1 may change its folder").arg(group);
        QTest::newRow("a folder any user may write, sticky")
            << 01777 << 0644 << QString() << QStringLiteral("any user of this PC may change its folder");
        QTest::newRow("files of another user") << 0755 << 0644 << QStringLiteral("nobody's")
                                               << QStringLiteral("it belongs to the user %1, not to root").arg(nobody);
        QTest::newRow("a folder of another user")
            << 0755 << 0644 << QStringLiteral("nobody's folder")
            << QStringLiteral("its folder belongs to the user %1, not to root").arg(nobody);
        QTest::newRow("links in root's folder to another user's files")
            << 0755 << 0644 << QStringLiteral("a link to nobody's")
            << QStringLiteral("it belongs to the user %1, not to root").arg(nobody);
    }
    void machineFilesTakenOnlyWhenNoOtherUserMayChangeThem()
    {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(QString, owned);
        QFETCH(QString, why);
        if (!owned.isEmpty() && ::geteuid() != 0)
            QSKIP("needs root, to give the files to another user");
        const QByteArray slave = QByteArray(m_device->slavePath().c_str());
        QVERIFY(QDir().mkpath(folder()));
        for (const auto &[name, text] : {std::pair{QStringLiteral("ports"), "COM200 " + slave + '\n'},
                                         std::pair{QStringLiteral("record"), QByteArray("record on\n")}}) {
            const QString file = folder() + QLatin1Char('/') + name;
            const bool linked = owned == QLatin1String("a link to nobody's");
            const QString written = linked ? path("elsewhere") + QLatin1Char('/') + name : file;
            writeFile(written, text);
            QCOMPARE(::chmod(QFile::encodeName(written).constData(), mode_t(fileMode)), 0);
            if (linked)
                QVERIFY(QFile::link(written, file));
            if (owned == QLatin1String("nobody's") || linked)
                QCOMPARE(::chown(QFile::encodeName(written).constData(), kNobody, kNobody), 0);
        }
        if (owned == QLatin1String("nobody's folder"))
            QCOMPARE(::chown(QFile::encodeName(folder()).constData(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), mode_t(folderMode)), 0);

        CapturedStderr stderrLines;
        const int16_t opened = OPENCOM(kMode);
        const bool deviceOpened = m_device->waitForSlaveOpen(true, opened != 0 ? 2s : 100ms);
        CLOSECOM();
        const int16_t again = OPENCOM(kMode); // told once: the files are read at every open
        CLOSECOM();
        const QStringList lines = stderrLines.lines();
        const ProgramRun listing = listPorts();
        const bool recorded = !QDir(path("state/elexs")).entryList({QStringLiteral("record-*.log")}, QDir::Files).isEmpty();

        if (why.isEmpty()) {
            QCOMPARE(opened, int16_t(1));
            QCOMPARE(again, int16_t(1));
            QCOMPARE(lines, QStringList());
            QVERIFY(deviceOpened);
            QVERIFY(recorded);
            QVERIFY2(listing.out.contains(QStringLiteral("  the system's: %1/ports (1 mapping)\n").arg(folder())),
                     qPrintable(listing.out));
            QVERIFY2(listing.out.contains(QStringLiteral("  COM200 %1  from %2/ports:1  ").arg(slave, folder())),
                     qPrintable(listing.out));
            QCOMPARE(listing.err, QString());
            return;
        }
        QCOMPARE(opened, int16_t(0));
        QCOMPARE(again, int16_t(0));
        QVERIFY(!recorded);
        QVERIFY(!deviceOpened);
        for (const QString &name : {QStringLiteral("ports"), QStringLiteral("record")}) {
            const QString file = folder() + QLatin1Char('/') + name;
            const QString told = QStringLiteral("ELEXS: %1 is skipped: %2; only root should be able to change it and "
                                                "its folder: sudo chown root %3 %1 && sudo chmod go-w %3 %1")
                                     .arg(file, why, folder());
            QVERIFY2(lines.count(told) == 1, qPrintable(lines.join(QLatin1Char('\n'))));
            if (name == QLatin1String("ports"))
                QVERIFY2(listing.err.contains(told), qPrintable(listing.err));
        }
        QVERIFY2(listing.out.contains(QStringLiteral("  the system's: %1/ports (skipped)\n").arg(folder())),
                 qPrintable(listing.out));
        QVERIFY2(!listing.out.contains(QLatin1String("  COM200 ")), qPrintable(listing.out));
    }

    // /etc/elexs as the package leaves it, which is not at all: as root's tools then make it,
    // with root's usual umask.
    void machineFilesAsTheToolsMakeThemAreTaken()
    {
        const QByteArray slave = QByteArray(m_device->slavePath().c_str());
        const mode_t mask = ::umask(022);
        const ProgramRun set = runTool("velorin-ports", {"set", "COM200", QString::fromLocal8Bit(slave), "--system"});
        const ProgramRun record = runTool("velorin-log", {"record", "on", "--system"});
        ::umask(mask);
        QVERIFY2(set.exitCode == 0, qPrintable(set.err));
        QVERIFY2(record.exitCode == 0, qPrintable(record.err));

        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM(kMode), int16_t(1));
        QVERIFY(m_device->waitForSlaveOpen(true, 2s));
        CLOSECOM();
        QCOMPARE(stderrLines.lines(), QStringList());
        QVERIFY(!QDir(path("state/elexs")).entryList({QStringLiteral("record-*.log")}, QDir::Files).isEmpty());
    }

    // A folder that lets users through without letting them list it (0711) is read for them as
    // it was before it was judged: the judging needs no right to read the folder. Root may read
    // any folder, so root has the listing made by another user.
    void aFolderUsersMayOnlyPassThroughIsRead()
    {
        writeFile(folder() + QStringLiteral("/ports"), "COM200 /dev/velorin-passed\n");
        QStringList command{QCoreApplication::applicationDirPath() + QStringLiteral("/velorin-ports")};
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("setpriv is not installed, to list the ports as another user");
            command = QStringList{setpriv, QStringLiteral("--reuid=%1").arg(kNobody),
                                  QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups")}
                      + command;
            QCOMPARE(::chmod(QFile::encodeName(m_home->path()).constData(), 0711), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0711), 0);
        } else {
            QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0311), 0);
        }
        QProcess process;
        const ProgramRun listing = runToEnd(process, command.takeFirst(), command, 30000);
        if (listing.exitCode == 126 || listing.exitCode == 127)
            QSKIP("velorin-ports is not reachable for uid 65534 from this build folder");
        QVERIFY2(listing.out.contains(QStringLiteral("  the system's: %1/ports (1 mapping)\n").arg(folder())),
                 qPrintable(listing.out + listing.err));
        QVERIFY2(listing.out.contains(QStringLiteral("  COM200 /dev/velorin-passed  from %1/ports:1  ").arg(folder())),
                 qPrintable(listing.out));
    }

private:
    QString path(const char *name) const { return m_home->filePath(QLatin1String(name)); }
    QString folder() const { return path("etc/elexs"); }

    // One of the tools beside this test, with this test's files.
    static ProgramRun runTool(const char *name, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ELEXS_COM200"));
        process.setProcessEnvironment(environment);
        return runToEnd(process, QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name),
                        arguments, 30000);
    }
    // velorin-ports with no subcommand: its listing of the ports files and names.
    static ProgramRun listPorts() { return runTool("velorin-ports", {}); }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<DeviceSimulator> m_device;
    std::unique_ptr<ScopedEnv> m_config;
    std::unique_ptr<ScopedEnv> m_state;
    std::unique_ptr<ScopedEnv> m_system;
    std::unique_ptr<ScopedEnv> m_variable;
    std::unique_ptr<ScopedEnv> m_noTrace;
};

QTEST_GUILESS_MAIN(TestElexsMachineFiles)
#include "test_elexs_machine_files.moc"
