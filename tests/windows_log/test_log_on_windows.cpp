// velorin-log.exe from the operator's folder, run under Wine as a technician runs it from a
// console: it reads a line log into the very bytes the Linux velorin-log makes of it, draws its
// picture, never writes over a log it reads, switches the record on in Windows' folders, and
// reads back the record the Windows library kept.
#include "WindowsRig.h"
#include "LogText.h"
#include "EditorSaving.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString windowsFolder()
{
    return QStringLiteral(VELORIN_WINDOWS_FOLDER);
}

using Run = WineProgramRun;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A log with something of everything the reader tells apart: the Start cycle, crops, a missing
// and a stale byte, a lost and returning line, a burst with no answer, a line it cannot read.
QByteArray fixtureLog()
{
    LogText log;
    log.clock("2026-12-19T10:32:00.123+01:00");
    log.open("COM4:38400,N,8,2", 1);
    const std::vector<int> start(23, 118);
    for (int n = 0; n < 6; ++n) {
        log.start(start, std::vector<int>(20, 240 + n));
        log.advance(400000);
        log.crop(30 + n, std::vector<int>(20, 250 - n));
        log.advance(400000);
    }
    std::vector<int> missing = start;
    missing[4] = -1;
    log.start(missing, std::vector<int>(20, 241), {{"READBYTE", 7, "STALE 1"}});
    log.raw("LOST COM4");
    log.advance(1200000);
    log.raw("BACK COM4");
    log.start(start, std::vector<int>(20, -1));
    log.raw("READBYTE -> 999");
    log.close();
    return QByteArray::fromStdString(log.text());
}

} // namespace

class LogOnWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(logExe()), qPrintable(logExe() + QStringLiteral(" is missing: scripts/build-windows.sh makes it")));
        const QString problem = m_rig.setUp();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(writeFile(onC(QStringLiteral("elexs/field.log")), fixtureLog()));
    }

    void readingGivesTheLinuxBytes_data();
    void readingGivesTheLinuxBytes();
    void plotDrawsThePicture_data();
    void plotDrawsThePicture();
    void outputThatIsAnInputIsRefused_data();
    void outputThatIsAnInputIsRefused();
    void recordIsSwitchedInWindowsFolders();
    void recordKeptByTheWindowsLibraryIsRead();
    void recordCountsOnlyThisUsersFiles();
    void boundLeavesAnotherUsersPart();
    void recordRefusesAFolderNotThisUsersToWriteIn_data();
    void recordRefusesAFolderNotThisUsersToWriteIn();
    void recordSettingAsAnEditorSavesIt_data() { addSavingRows(); }
    void recordSettingAsAnEditorSavesIt();

private:
    static QString logExe() { return windowsFolder() + QStringLiteral("/velorin-log.exe"); }
    QString onC(const QString &relative) const { return m_rig.prefix.onDriveC(relative); }
    QString localAppData() const { return QFileInfo(m_rig.prefix.appData()).path() + QStringLiteral("/Local"); }
    // The user's record setting, %APPDATA%\elexs\record.
    QString userRecordSetting() const { return m_rig.prefix.appData() + QStringLiteral("/elexs/record"); }
    // The user's record setting holding lines, its folder made; false when it cannot be written.
    bool writeUserRecordSetting(const QByteArray &lines) const
    {
        return QDir().mkpath(QFileInfo(userRecordSetting()).path()) && writeFile(userRecordSetting(), lines);
    }

    // velorin-log.exe from the operator's folder, started from C:\elexs.
    Run windowsLog(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_rig.prefix.environment());
        process.setWorkingDirectory(onC(QStringLiteral("elexs")));
        process.start(WinePrefix::wine(), QStringList{logExe()} + arguments);
        return finishedUnderWine(process);
    }

    static Run linuxLog(const QStringList &arguments)
    {
        QProcess process;
        process.start(linuxProgram("velorin-log"), arguments);
        return finishedUnderWine(process);
    }

    WindowsRig m_rig;
};

// On Windows the log is named by a Windows path; the table and the summary must not differ by a
// byte, LF line ends included: a CSV made on either system is the same file.
void LogOnWindowsTest::readingGivesTheLinuxBytes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("log");     // in C:\elexs
    QTest::addColumn<QString>("output");  // empty: standard output
    const QString field = QStringLiteral("field.log");
    QTest::newRow("summary") << QStringList{QStringLiteral("summary")} << field << QString();
    QTest::newRow("cycles -o") << QStringList{QStringLiteral("cycles")} << field << QStringLiteral("readings.csv");
    QTest::newRow("cycles to standard output, a span") << QStringList{
        QStringLiteral("cycles"), QStringLiteral("--from"), QStringLiteral("10:32:02"), QStringLiteral("--to"),
        QStringLiteral("10:32:04")} << field << QString();
    // Names beyond the ANSI code page reach the reading whole, both ways.
    QTest::newRow("names in Cyrillic") << QStringList{QStringLiteral("cycles")} << QStringLiteral("поле.log")
                                       << QStringLiteral("показания.csv");
}

void LogOnWindowsTest::readingGivesTheLinuxBytes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, log);
    QFETCH(QString, output);
    if (!QFileInfo::exists(onC(QStringLiteral("elexs/") + log)))
        QVERIFY(QFile::copy(onC(QStringLiteral("elexs/field.log")), onC(QStringLiteral("elexs/") + log)));
    QStringList onWindows = arguments + QStringList{QStringLiteral("C:\\elexs\\") + log};
    QStringList onLinux = arguments + QStringList{onC(QStringLiteral("elexs/") + log)};
    const QString linuxOutput = QDir::temp().filePath(QStringLiteral("velorin-log-linux-%1").arg(output));
    if (!output.isEmpty()) {
        QFile::remove(onC(QStringLiteral("elexs/") + output));
        QFile::remove(linuxOutput);
        onWindows += {QStringLiteral("-o"), QStringLiteral("C:\\elexs\\") + output};
        onLinux += {QStringLiteral("-o"), linuxOutput};
    }
    const Run windows = windowsLog(onWindows);
    const Run fromLinux = linuxLog(onLinux);
    QCOMPARE(windows.status, fromLinux.status);
    QVERIFY2(windows.status == 0, windows.err.constData());
    const QByteArray windowsBytes = output.isEmpty() ? windows.out : fileBytes(onC(QStringLiteral("elexs/") + output));
    const QByteArray linuxBytes = output.isEmpty() ? fromLinux.out : fileBytes(linuxOutput);
    QFile::remove(linuxOutput);
    QVERIFY(!linuxBytes.isEmpty());
    QVERIFY(!windowsBytes.contains('\r'));
    QCOMPARE(windowsBytes, linuxBytes);
    // What it told of the log's bad line names the log as the technician named it.
    QVERIFY2(windows.err.contains((QStringLiteral("C:\\elexs\\") + log + QLatin1Char(':')).toUtf8()), windows.err.constData());
}

// PNG always; SVG where the build had Qt's SVG module for Windows, and where it had not, a plain
// refusal before anything is read, and no file.
void LogOnWindowsTest::plotDrawsThePicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << QStringLiteral("picture.png");
    QTest::newRow("svg") << QStringLiteral("picture.svg");
}

void LogOnWindowsTest::plotDrawsThePicture()
{
    QFETCH(QString, name);
    const QString picture = onC(QStringLiteral("elexs/") + name);
    QFile::remove(picture);
    const Run run = windowsLog({QStringLiteral("plot"), QStringLiteral("field.log"), QStringLiteral("-o"), name});
    if (name.endsWith(QLatin1String(".svg")) && !QFileInfo::exists(windowsFolder() + QStringLiteral("/Qt6Svg.dll"))) {
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("built without Qt's SVG module; draw a .png"), run.err.constData());
        QVERIFY(!QFileInfo::exists(picture));
        return;
    }
    QVERIFY2(run.status == 0, run.err.constData());
    if (name.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(picture);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.defaultSize(), QSize(1200, 600));
        QVERIFY(fileBytes(picture).contains("right readout"));
        return;
    }
    // The Linux program's picture of the same log: the same chart, and letters where the Linux
    // one has them.
    const QString linuxPicture = QDir::temp().filePath(QStringLiteral("velorin-log-linux-picture.png"));
    QVERIFY(linuxLog({QStringLiteral("plot"), onC(QStringLiteral("elexs/field.log")), QStringLiteral("-o"), linuxPicture}).status == 0);
    const QImage windows(picture);
    const QImage fromLinux(linuxPicture);
    QFile::remove(linuxPicture);
    QCOMPARE(windows.size(), QSize(1200, 600));
    QCOMPARE(windows.size(), fromLinux.size());
    // Seen from a little way off, as a person looks at a chart: the two systems smooth and hint
    // the letters a little differently (about 1 % of the pixels differ at a quarter of the size),
    // where empty boxes for letters make about 6 % differ.
    const QImage near = windows.scaled(300, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage far = fromLinux.scaled(300, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int differing = 0;
    for (int y = 0; y < near.height(); ++y) {
        for (int x = 0; x < near.width(); ++x) {
            const QColor a = near.pixelColor(x, y);
            const QColor b = far.pixelColor(x, y);
            differing += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) > 48;
        }
    }
    QVERIFY2(differing < near.width() * near.height() / 50,
             qPrintable(QStringLiteral("%1 pixels differ from the Linux picture").arg(differing)));
}

// However the same file is named, it is the same file: the log stays as it was, and no
// temporary file is left beside it.
void LogOnWindowsTest::outputThatIsAnInputIsRefused_data()
{
    QTest::addColumn<QString>("output");
    QTest::newRow("the same name") << QStringLiteral("C:\\elexs\\field.log");
    QTest::newRow("another spelling") << QStringLiteral("c:/ELEXS/Field.LOG");
    QTest::newRow("from the current folder") << QStringLiteral("field.log");
}

void LogOnWindowsTest::outputThatIsAnInputIsRefused()
{
    QFETCH(QString, output);
    const QByteArray before = fileBytes(onC(QStringLiteral("elexs/field.log")));
    const QStringList entries = QDir(onC(QStringLiteral("elexs"))).entryList(QDir::Files | QDir::Hidden);
    const Run run = windowsLog({QStringLiteral("cycles"), QStringLiteral("C:\\elexs\\field.log"), QStringLiteral("-o"), output});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("is one of the logs read"), run.err.constData());
    QCOMPARE(fileBytes(onC(QStringLiteral("elexs/field.log"))), before);
    QCOMPARE(QDir(onC(QStringLiteral("elexs"))).entryList(QDir::Files | QDir::Hidden), entries);
}

// In a prefix with no setting yet: on, how it stands, the machine's switch, and off again, each
// in the folders the library reads on Windows and named so.
void LogOnWindowsTest::recordIsSwitchedInWindowsFolders()
{
    const QString userSetting = m_rig.prefix.appData() + QStringLiteral("/elexs/record");
    const QString systemSetting = m_rig.prefix.programData() + QStringLiteral("/elexs/record");
    QVERIFY(!QFileInfo::exists(userSetting));

    const Run off = windowsLog({QStringLiteral("record")});
    QCOMPARE(off.status, 0);
    QVERIFY2(off.out.contains("The record is off: no setting switches it on (C:\\users\\"), off.out.constData());
    QVERIFY2(off.out.contains("\\AppData\\Roaming\\elexs\\record, C:\\ProgramData\\elexs\\record)."), off.out.constData());

    const Run on = windowsLog({QStringLiteral("record"), QStringLiteral("on")});
    QVERIFY2(on.status == 0, on.err.constData());
    QCOMPARE(fileBytes(userSetting), QByteArray("record on\n"));
    QVERIFY2(on.out.contains("The record is on for this user (C:\\users\\"), on.out.constData());
    QVERIFY2(on.out.contains("\\AppData\\Local\\elexs\\record, at most 1 GiB"), on.out.constData());

    const Run status = windowsLog({QStringLiteral("record")});
    QCOMPARE(status.status, 0);
    QVERIFY2(status.out.contains("\\AppData\\Roaming\\elexs\\record:1 (this user's setting)."), status.out.constData());
    QVERIFY2(status.out.contains("It is kept in C:\\users\\"), status.out.constData());
    QVERIFY2(status.out.contains("\\AppData\\Local\\elexs\\record, at most 1 GiB."), status.out.constData());

    const Run system = windowsLog({QStringLiteral("record"), QStringLiteral("on"), QStringLiteral("--system")});
    QVERIFY2(system.status == 0, system.err.constData());
    QCOMPARE(fileBytes(systemSetting), QByteArray("record on\n"));
    QVERIFY2(system.out.contains("for every user of this machine (C:\\ProgramData\\elexs\\record)"), system.out.constData());
    // The user's own off wins over the machine's on.
    const Run userOff = windowsLog({QStringLiteral("record"), QStringLiteral("off")});
    QVERIFY2(userOff.status == 0, userOff.err.constData());
    QCOMPARE(fileBytes(userSetting), QByteArray("record off\n"));
    QVERIFY2(userOff.out.contains("The record is off for this user (C:\\users\\"), userOff.out.constData());

    // Written whole through a temporary file: none is left beside the settings.
    QCOMPARE(QDir(QFileInfo(userSetting).path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("record")});
    QCOMPARE(QDir(QFileInfo(systemSetting).path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("record")});
}

// The Windows library records a session under the setting velorin-log.exe wrote; with no log
// named, velorin-log.exe finds the record in %LOCALAPPDATA% and reads it as Linux reads the file,
// and tells the room its disk has left. A file where the record's folder goes is refused and
// left whole in the problem file, which goes once the folder can be made.
void LogOnWindowsTest::recordKeptByTheWindowsLibraryIsRead()
{
    QVERIFY(writeFile(m_rig.prefix.appData() + QStringLiteral("/elexs/record"), "record on\n"));
    const QString folder = localAppData() + QStringLiteral("/elexs/record");
    const QString problemFile = localAppData() + QStringLiteral("/elexs/record-problem");
    QVERIFY(QDir().mkpath(localAppData() + QStringLiteral("/elexs")));
    QVERIFY(QDir(folder).removeRecursively()); // made by record on, empty
    QVERIFY(writeFile(folder, "not a folder\n"));
    const auto device = m_rig.device();
    {
        START_CALLS(calls, m_rig.windowsCalls(roomyReadWait(), &callsProblem));
        CALL(refused, *calls, QStringLiteral("open COM4:38400,N,8,2"));
        QCOMPARE(refused.values, QList<int>{1});
        const QByteArray problem = fileBytes(problemFile);
        QVERIFY2(problem.contains(" cannot keep the record in C:\\users\\") && problem.endsWith("until that is mended\n")
                     && problem.count('\n') == 1,
                 problem.constData());
        // Written whole through a temporary file: none is left beside it.
        QStringList beside = QDir(localAppData() + QStringLiteral("/elexs")).entryList(QDir::Files | QDir::Hidden);
        beside.removeAll(QStringLiteral("messages.log")); // the library's messages, with no console to take them
        QCOMPARE(beside, (QStringList{QStringLiteral("record"), QStringLiteral("record-problem")}));
        QVERIFY(QFile::remove(folder));
        CALL(opened, *calls, QStringLiteral("open COM4:38400,N,8,2"));
        QCOMPARE(opened.values, QList<int>{1});
        QVERIFY(!QFileInfo::exists(problemFile));
        // The record began: its reserve is taken beside the problem file's place, whole.
        QCOMPARE(QFileInfo(localAppData() + QStringLiteral("/elexs/record-reserve")).size(), 16 * 1024);
        STEP(*calls, QStringLiteral("cycle"));
        STEP(*calls, QStringLiteral("crop 30"));
        STEP(*calls, QStringLiteral("burst"));
        STEP(*calls, QStringLiteral("close"));
        QVERIFY2(calls->quit(), qPrintable(calls->problem()));
    }
    const QStringList files = QDir(localAppData() + QStringLiteral("/elexs/record"))
                                  .entryList({QStringLiteral("record-*.log")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString recordFile = localAppData() + QStringLiteral("/elexs/record/") + files.first();

    const Run status = windowsLog({QStringLiteral("record")});
    QCOMPARE(status.status, 0);
    QVERIFY2(status.out.contains(" in 1 file, from 2"), status.out.constData());
    QVERIFY2(QRegularExpression(QStringLiteral("\nIts file system has [0-9.]+ [KMGT]iB free[.:]"))
                 .match(QString::fromUtf8(status.out))
                 .hasMatch(),
             status.out.constData());

    const Run windows = windowsLog({QStringLiteral("cycles")});
    const Run fromLinux = linuxLog({QStringLiteral("cycles"), recordFile});
    QVERIFY2(windows.status == 0, windows.err.constData());
    QCOMPARE(fromLinux.status, 0);
    // A heading, the Start cycle and the crop.
    QCOMPARE(windows.out.count('\n'), 3);
    QCOMPARE(windows.out, fromLinux.out);
}

// Under Wine a file's owner is its Linux owner: this user's SID for the files of the user Wine
// runs as, a stranger's (S-1-5-7) for another's; and AccessCheck reads a folder's mode bits. So
// the owner and the right to write, by SID and security descriptor as on Windows, are tested
// here on files the test gives to another Linux user.

// In a shared folder, the record is this user's files only: another user's part is neither
// counted (nor removed by the bound, which lists the files by the same routine).
void LogOnWindowsTest::recordCountsOnlyThisUsersFiles()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to give a file to another user");
    const QString shared = onC(QStringLiteral("shared-record"));
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(writeUserRecordSetting("record on\nfolder C:\\shared-record\n"));
    QVERIFY(writeFile(shared + QStringLiteral("/record-20261219T093000Z-77-001.log"), QByteArray(16384, 'r')));
    const QString theirs = shared + QStringLiteral("/record-20261219T093300Z-88-001.log");
    QVERIFY(writeFile(theirs, QByteArray(1 << 20, 't')));
    QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);

    const Run status = windowsLog({QStringLiteral("record")});
    QVERIFY2(status.status == 0, status.err.constData());
    QVERIFY2(status.out.contains("It holds 16 KiB in 1 file, from "), status.out.constData());
    QVERIFY(QFileInfo::exists(theirs));
    QVERIFY(QFile::remove(userRecordSetting()));
}

// The Windows library's bound in a shared folder: another user's part, larger than the limit,
// costs this user's record nothing and is never removed; nor is this user's earlier part, which
// with it counted would be over the limit.
void LogOnWindowsTest::boundLeavesAnotherUsersPart()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to give a file to another user");
    const QString shared = onC(QStringLiteral("bounded-record"));
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(writeUserRecordSetting("record on\nlimit 64K\nfolder C:\\bounded-record\n"));
    const QString earlier = shared + QStringLiteral("/record-20200101T000000Z-11-001.log");
    const QString theirs = shared + QStringLiteral("/record-20200101T000000Z-12-001.log");
    QVERIFY(writeFile(earlier, QByteArray(20000, 'a')));
    QVERIFY(writeFile(theirs, QByteArray(100000, 't')));
    QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    const auto device = m_rig.device();
    {
        START_CALLS(calls, m_rig.windowsCalls({}, &callsProblem));
        CALL(opened, *calls, QStringLiteral("open COM4:38400,N,8,2"));
        QCOMPARE(opened.values, QList<int>{1});
        for (int i = 0; i < 100; ++i)
            STEP(*calls, QStringLiteral("timeinit"));
        STEP(*calls, QStringLiteral("close"));
        QVERIFY2(calls->quit(), qPrintable(calls->problem()));
    }
    QVERIFY2(QFileInfo::exists(theirs), "another user's part was removed");
    QVERIFY2(QFileInfo::exists(earlier), "this user's part was removed for another user's");
    QCOMPARE(QDir(shared).entryList({QStringLiteral("record-*.log")}, QDir::Files).size(), 3);
    QVERIFY(QFile::remove(userRecordSetting()));
}

// A folder of another user's, or one this user may not write in: the record is not kept there,
// and record on and record say why.
void LogOnWindowsTest::recordRefusesAFolderNotThisUsersToWriteIn_data()
{
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("another user's folder") << true << QByteArray("it belongs to another user");
    QTest::newRow("a folder this user may not write in") << false << QByteArray("this user may not write in it");
}
void LogOnWindowsTest::recordRefusesAFolderNotThisUsersToWriteIn()
{
    QFETCH(bool, foreign);
    QFETCH(QByteArray, reason);
    if (foreign && ::geteuid() != 0)
        QSKIP("needs root, to give the folder to another user");
    const QString name = foreign ? QStringLiteral("theirs-record") : QStringLiteral("read-only-record");
    const QString folder = onC(name);
    QVERIFY(QDir().mkpath(folder));
    if (foreign)
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    else
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                  | QFile::ReadOther | QFile::ExeOther));
    QVERIFY(writeUserRecordSetting("record on\nfolder C:\\" + name.toLatin1() + "\n"));

    for (const QStringList &arguments : {QStringList{QStringLiteral("record"), QStringLiteral("on")},
                                         QStringList{QStringLiteral("record")}}) {
        const Run run = windowsLog(arguments);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("the record cannot be kept in C:\\" + name.toLatin1() + ": " + reason), run.err.constData());
        QVERIFY2(!run.out.contains("It holds"), run.out.constData());
    }
    QVERIFY(QDir(folder).isEmpty());
    QVERIFY(QFile::remove(userRecordSetting()));
}

// The record's setting as Notepad, Windows PowerShell 5 or another editor saves it, its folder
// with a blank in its name (as a profile's, C:\Users\Anna Maria, may have), typed as it is: record shows that folder, and
// record off edits the file in its own encoding. A file in an encoding no reader can be sure of
// is told, with how to save it on Windows, and left as it was.
void LogOnWindowsTest::recordSettingAsAnEditorSavesIt()
{
    QFETCH(Saving, saving);
    QFETCH(QString, refusal);
    const QString userSetting = m_rig.prefix.appData() + QStringLiteral("/elexs/record");
    QVERIFY(QDir().mkpath(QFileInfo(userSetting).path()));
    QFile::remove(m_rig.prefix.programData() + QStringLiteral("/elexs/record")); // the user's file alone speaks
    const auto text = [](const char *state) {
        return "# the seeder\u00b4s record\nrecord " + QByteArray(state)
               + "\nfolder C:\\elexs\\Anna Maria\\r\u00e9cord  # as under a profile\n";
    };
    const QByteArray before = savedAs(saving, text("on"));
    QVERIFY(writeFile(userSetting, before));
    QFile::remove(localAppData() + QStringLiteral("/elexs/messages.log"));

    Run run = windowsLog({QStringLiteral("record")});
    if (!refusal.isEmpty()) {
        const QByteArray told = refusal.toUtf8() + "in Notepad: Save as, Encoding UTF-8; in PowerShell: Out-File -Encoding utf8)";
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("The record is off: no setting switches it on"), run.out.constData());
        // Wine's pipe shows no room, so the library's lines go to the messages file.
        const QByteArray messages = fileBytes(localAppData() + QStringLiteral("/elexs/messages.log"));
        QVERIFY2(messages.contains("ELEXS: cannot read the record's setting C:\\users\\"), messages.constData());
        QVERIFY2(messages.contains("\\AppData\\Roaming\\elexs\\record: " + told + "; it is skipped"), messages.constData());
        run = windowsLog({QStringLiteral("record"), QStringLiteral("off")});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("\\AppData\\Roaming\\elexs\\record: " + told + "; it is left as it was"), run.err.constData());
        QCOMPARE(fileBytes(userSetting), before);
        QFile::remove(userSetting);
        return;
    }
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("\\AppData\\Roaming\\elexs\\record:2 (this user's setting)."), run.out.constData());
    QVERIFY2(run.out.contains("It is kept in C:\\elexs\\Anna Maria\\r\u00e9cord, at most 1 GiB."), run.out.constData());
    QVERIFY2(!fileBytes(localAppData() + QStringLiteral("/elexs/messages.log")).contains("ELEXS"), run.err.constData());
    run = windowsLog({QStringLiteral("record"), QStringLiteral("off")});
    QCOMPARE(run.status, 0);
    QCOMPARE(fileBytes(userSetting), savedAs(saving, text("off")));
    QFile::remove(userSetting);
}

QTEST_GUILESS_MAIN(LogOnWindowsTest)
#include "test_log_on_windows.moc"
