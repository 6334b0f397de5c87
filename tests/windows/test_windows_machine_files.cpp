// The machine's setting files under Wine, %PROGRAMDATA%\elexs\ports and record, which set every
// user's ports and record: taken when only administrators may change them or their folder,
// skipped and told, once and with what to do, when any user may; velorin-ports.exe's listing
// shows them as the library takes them. Wine shows a file's Linux owner
// as its owner (the prefix's user, an elevated administrator, or S-1-5-7 for another uid) and
// its mode bits as its DACL (the other bits as Everyone's rights): so the folder of the
// installer's icacls, owned by the Administrators and read for Users, is played by one of the
// administrator's own, 0755; a Windows PC alone shows the Administrators' and Users' entries
// themselves, and a user who is no administrator skipping a folder an administrator owns.
#include "WindowsRig.h"

#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString kStartMode = QStringLiteral("COM4:38400,N,8,2");
const QString kAdvice = QStringLiteral(
    "the installer makes the folder %PROGRAMDATA%\\elexs the administrators' alone, or type in a Command "
    "Prompt run as administrator: icacls \"%PROGRAMDATA%\\elexs\" /setowner *S-1-5-32-544 /T && icacls ");

} // namespace

class TestWindowsMachineFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString problem = m_rig.setUp();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void machineFilesTakenOnlyWhenAdministratorsAlone_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("anotherUsers"); // the files of another Linux uid: S-1-5-7's
        QTest::addColumn<QString>("why");       // why they are skipped; empty: taken
        QTest::newRow("the administrator's folder and files, read for all") << 0755 << 0644 << false << QString();
        QTest::newRow("a folder any user may write in") << 0777 << 0644 << false
                                                        << QStringLiteral("any user of this PC may change it");
        QTest::newRow("files any user may write") << 0755 << 0666 << false
                                                  << QStringLiteral("any user of this PC may change it");
        QTest::newRow("files of another user") << 0755 << 0644 << true
                                               << QStringLiteral("it belongs to a user, not to the administrators");
    }
    void machineFilesTakenOnlyWhenAdministratorsAlone()
    {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(bool, anotherUsers);
        QFETCH(QString, why);
        const QString folder = m_rig.prefix.programData() + QStringLiteral("/elexs");
        const QString recordFolder = QFileInfo(messagesFile()).path() + QStringLiteral("/record");
        QVERIFY(QDir().mkpath(folder));
        QDir(recordFolder).removeRecursively();
        QFile::remove(messagesFile());
        for (const auto &[name, text] : {std::pair{QStringLiteral("ports"), QByteArray("COM4 COM7\r\n")},
                                         std::pair{QStringLiteral("record"), QByteArray("record on\r\n")}}) {
            const QString path = folder + QLatin1Char('/') + name;
            QFile::remove(path);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
            file.close();
            QCOMPARE(::chmod(qPrintable(path), mode_t(fileMode)), 0);
            if (anotherUsers)
                QCOMPARE(::chown(qPrintable(path), 4242, 4242), 0);
        }
        QCOMPARE(::chmod(qPrintable(folder), mode_t(folderMode)), 0);

        const auto device = m_rig.device(QStringLiteral("com7"));
        START_CALLS(calls, m_rig.windowsCalls(roomyReadWait(), &callsProblem));
        CALL(opened, *calls, QStringLiteral("open ") + kStartMode);
        STEP(*calls, QStringLiteral("close"));
        CALL(again, *calls, QStringLiteral("open ") + kStartMode);
        STEP(*calls, QStringLiteral("close"));
        QVERIFY2(calls->quit(), qPrintable(calls->problem()));
        QCOMPARE(again.values, opened.values);
        const QString messages = messagesText();
        // velorin-ports.exe's listing, which shows the files as the library takes them.
        QProcess listing;
        listing.setProcessEnvironment(m_rig.prefix.environment());
        listing.start(WinePrefix::wine(), {windowsBin() + QStringLiteral("/velorin-ports.exe")});
        QVERIFY(listing.waitForFinished(120000));
        const QString listed = QString::fromUtf8(listing.readAllStandardOutput());
        QCOMPARE(::chmod(qPrintable(folder), 0755), 0);
        QFile::remove(folder + QStringLiteral("/ports"));
        QFile::remove(folder + QStringLiteral("/record"));

        const bool recorded = !QDir(recordFolder).entryList(QDir::Files).isEmpty();
        if (why.isEmpty()) {
            QVERIFY2(opened.values == QList<int>{1}, qPrintable(messages));
            QVERIFY2(!messages.contains(QLatin1String("skipped")), qPrintable(messages));
            QVERIFY2(recorded, qPrintable(messages));
            QVERIFY2(listed.contains(QLatin1String("  the system's: C:\\ProgramData\\elexs\\ports (1 mapping)")), qPrintable(listed));
            QVERIFY2(listed.contains(QLatin1String("  COM4   COM7  from C:\\ProgramData\\elexs\\ports:1  ")), qPrintable(listed));
            return;
        }
        QVERIFY2(!recorded, qPrintable(messages));
        for (const QString &name : {QStringLiteral("ports"), QStringLiteral("record")}) {
            const QString told = QStringLiteral("ELEXS: C:\\ProgramData\\elexs\\%1 is skipped: %2; ").arg(name, why) + kAdvice;
            QVERIFY2(messages.count(told) == 1, qPrintable(messages));
        }
        QVERIFY2(opened.values == QList<int>{0}, qPrintable(messages));
        QVERIFY2(listed.contains(QLatin1String("  the system's: C:\\ProgramData\\elexs\\ports (skipped)")), qPrintable(listed));
        QVERIFY2(listed.contains(QLatin1String("  COM4   COM4  the default")), qPrintable(listed));
    }

    void cleanupTestCase()
    {
        m_rig.prefix.end();
    }

private:
    // Where the library's lines go under Wine, whose pipes show no room for them.
    QString messagesFile() const
    {
        return QFileInfo(m_rig.prefix.appData()).path() + QStringLiteral("/Local/elexs/messages.log");
    }
    QString messagesText() const
    {
        QFile file(messagesFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    WindowsRig m_rig;
};

QTEST_GUILESS_MAIN(TestWindowsMachineFiles)
#include "test_windows_machine_files.moc"
