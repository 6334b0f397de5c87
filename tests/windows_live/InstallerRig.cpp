/*
 * Runs the installer, the uninstaller and the registry tool as Wine processes and reads back what
 * they left in the prefix. Functions that return a QString problem use the empty string for
 * success, so a test can compare with it and print the reason otherwise. Installer runs go through
 * runToEnd(), which needs the display that readyToInstall() starts; registry reads go through one
 * `reg query` helper, without that display. The folder checks share filesUnder(), whose sorted
 * list makes two snapshots comparable.
 */
#include "InstallerRig.h"
#include "WindowsVelorin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

QString installer()
{
    const QDir build(QStringLiteral(VELORIN_WINDOWS_BUILD_DIR));
    const QStringList found = build.entryList({QStringLiteral("Velorin-*-setup.exe")}, QDir::Files);
    // A second setup.exe, say of another version, gives an empty path too, so a test never runs an
    // arbitrary one of the two.
    return found.size() == 1 ? build.filePath(found.first()) : QString();
}

WineRun runToEnd(const WinePrefix &prefix, const WineDesktop &desktop, const QStringList &arguments)
{
    WineRun run;
    QProcess program;
    program.setProcessEnvironment(desktop.withDisplay(prefix.environment()));
    // With both channels merged, the one readAll() below also returns what the program wrote to
    // standard error.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(WinePrefix::wine(), arguments);
    if (!program.waitForFinished(kInstallMs)) {
        run.problem = QStringLiteral("%1 did not end within %2 s").arg(arguments.join(QLatin1Char(' '))).arg(kInstallMs / 1000);
        program.kill();
        // Waits for the killed process to go before its exit code and output are read. The exit
        // code means something only when problem is empty.
        program.waitForFinished();
    } else if (program.exitStatus() != QProcess::NormalExit) {
        run.problem = QStringLiteral("%1 crashed").arg(arguments.join(QLatin1Char(' ')));
    }
    run.exitCode = program.exitCode();
    run.output = QString::fromLocal8Bit(program.readAll());
    return run;
}

QString runUnderWine(const WinePrefix &prefix, const WineDesktop &desktop, const QStringList &arguments)
{
    const WineRun run = runToEnd(prefix, desktop, arguments);
    if (!run.problem.isEmpty())
        return run.problem;
    // The status is the one Wine hands on: a refusal with 1618 is reported here as 82 (1618 - 6 *
    // 256). Only the last 2000 characters of the output go into the message.
    if (run.exitCode != 0)
        return QStringLiteral("%1 ended with status %2: %3")
            .arg(arguments.join(QLatin1Char(' ')))
            .arg(run.exitCode)
            .arg(run.output.right(2000));
    return {};
}

QString readyToInstall(WinePrefix &prefix, WineDesktop &desktop)
{
    if (installer().isEmpty())
        return QStringLiteral("%1 has no single Velorin-<version>-setup.exe: scripts/build-windows.sh makes it")
            .arg(QStringLiteral(VELORIN_WINDOWS_BUILD_DIR));
    // The order goes from the cheapest check to the display, so a missing installer is told before
    // any prefix is made ready.
    const QString noPrefix = prepareForWindows(prefix);
    if (!noPrefix.isEmpty())
        return noPrefix;
    return desktop.start();
}

QString perUserFolder(const WinePrefix &prefix)
{
    // %APPDATA% is <user>\AppData\Roaming, %LOCALAPPDATA% <user>\AppData\Local.
    const QString local = QFileInfo(prefix.appData()).path() + QStringLiteral("/Local/Programs/Velorin");
    // Relative to drive C, like kMachineFolder, so the result can be handed to
    // uninstalledSilently() or uninstallInPlace() as their folder.
    return QDir(prefix.onDriveC(QString())).relativeFilePath(local);
}

QString uninstalledSilently(const WinePrefix &prefix, const WineDesktop &desktop, const QString &folder)
{
    const QString installed = prefix.onDriveC(folder);
    const QString notRun = runUnderWine(prefix, desktop, {WinePrefix::windowsPathOnC(folder + QStringLiteral("/Uninstall.exe")),
                                                          QStringLiteral("/S")});
    if (!notRun.isEmpty())
        return notRun;
    // The status checked above is only that of the process that copied itself away, so the
    // folder's disappearance is the sign that the work is done. It is looked for every 250 ms, for
    // up to kInstallMs.
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo::exists(installed) && waited.elapsed() < kInstallMs)
        QThread::msleep(250);
    if (QFileInfo::exists(installed))
        return QStringLiteral("%1 is still there: %2").arg(installed, filesUnder(installed).join(QLatin1Char(' ')));
    return {};
}

QStringList uninstallInPlace(const QString &folder)
{
    // For the default folder this gives four arguments: the uninstaller's path, "/S",
    // "_?=C:\Program" and "Files\Velorin". Only the folder is split; the program's path stays one
    // argument, and "_?=" must stay last.
    return QStringList{WinePrefix::windowsPathOnC(folder + QStringLiteral("/Uninstall.exe")), QStringLiteral("/S")}
           + (QStringLiteral("_?=") + WinePrefix::windowsPathOnC(folder)).split(QLatin1Char(' '));
}

void addUninstallEntryRows(const QString &folder)
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("data");
    // The folder comes in Windows form and may hold a space, as in C:\Program Files\Velorin, so
    // the expected command has quotes around the path, with " /S" outside them.
    const QString uninstaller = QStringLiteral("\"%1\\Uninstall.exe\"").arg(folder);
    QTest::newRow("DisplayName") << "DisplayName" << "REG_SZ" << "Velorin";
    QTest::newRow("DisplayVersion") << "DisplayVersion" << "REG_SZ" << installerVersion();
    QTest::newRow("Publisher") << "Publisher" << "REG_SZ" << "Velorin";
    QTest::newRow("URLInfoAbout") << "URLInfoAbout" << "REG_SZ" << "https://velorin.org/";
    QTest::newRow("DisplayIcon") << "DisplayIcon" << "REG_SZ" << folder + QStringLiteral("\\velorin.exe");
    QTest::newRow("InstallLocation") << "InstallLocation" << "REG_SZ" << folder;
    QTest::newRow("UninstallString") << "UninstallString" << "REG_SZ" << uninstaller;
    QTest::newRow("QuietUninstallString") << "QuietUninstallString" << "REG_SZ" << uninstaller + QStringLiteral(" /S");
    QTest::newRow("NoModify") << "NoModify" << "REG_DWORD" << "0x1";
    QTest::newRow("NoRepair") << "NoRepair" << "REG_DWORD" << "0x1";
}

void compareUninstallEntryValue(const WinePrefix &prefix, const QString &key)
{
    QFETCH(QString, value);
    QFETCH(QString, type);
    QFETCH(QString, data);
    const RegistryValues entry = registryValues(prefix, key);
    // A failed check returns from this function only, not from its caller, so nothing that relies
    // on the value should follow the call. The message lists the names the entry does have.
    QVERIFY2(entry.contains(value), qPrintable(QStringList(entry.keys()).join(QLatin1Char(' '))));
    QCOMPARE(entry.value(value).first, type);
    QCOMPARE(entry.value(value).second, data);
}

QString installerVersion()
{
    // Velorin-1.2.3-setup.exe gives "1.2.3"; without a single installer nothing matches and the
    // version is empty.
    const auto match = QRegularExpression(QStringLiteral("Velorin-(.+)-setup\\.exe$")).match(installer());
    return match.captured(1);
}

QString setupLog(const WinePrefix &prefix) { return userTemp(prefix) + QStringLiteral("/Velorin-setup.log"); }

QStringList folderState(const QString &folder)
{
    QStringList state;
    for (const QString &file : filesUnder(folder)) {
        QFile in(QDir(folder).filePath(file));
        if (!in.open(QIODevice::ReadOnly))
            return {file + QStringLiteral(" unreadable")};
        // All three values go in by one arg() call, so a percent sign in a file's name is not
        // taken for a place to fill. The time is in UTC, to the second.
        state << QStringLiteral("%1 %2 %3")
                     .arg(file, QFileInfo(in).lastModified().toUTC().toString(Qt::ISODate),
                          QString::fromLatin1(QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha1).toHex()));
    }
    return state;
}

bool markFiles(const QString &folder)
{
    for (const QString &file : filesUnder(folder)) {
        QFile f(QDir(folder).filePath(file));
        // Opened for reading and writing, the file keeps its bytes, and setFileTime() needs it
        // open. The first failure ends the loop, with the earlier files already marked.
        if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(kMarkedFileTime, QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order; without the sort, two states of an unchanged folder could
    // differ.
    files.sort();
    return files;
}

QStringList startMenuEntries(const WinePrefix &prefix)
{
    const QString tail = QStringLiteral("/Microsoft/Windows/Start Menu/Programs/Velorin");
    QStringList found;
    // The all-users menu comes first, and an entry in both menus gives two paths, so a test can
    // tell which kind of install made it.
    for (const QString &menu : {prefix.programData() + tail, prefix.appData() + tail}) {
        if (QFileInfo::exists(menu + QStringLiteral("/Velorin.lnk")))
            found << menu + QStringLiteral("/Velorin.lnk");
    }
    return found;
}

QString userTemp(const WinePrefix &prefix)
{
    // %APPDATA% is <user>\AppData\Roaming; %TEMP% is <user>\Temp in a Wine prefix.
    return QDir::cleanPath(prefix.appData() + QStringLiteral("/../../Temp"));
}

namespace {

// `reg query key`'s output and exit code.
QPair<int, QString> regQuery(const WinePrefix &prefix, const QString &key)
{
    QProcess reg;
    reg.setProcessEnvironment(prefix.environment());
    reg.start(WinePrefix::wine(), {QStringLiteral("reg"), QStringLiteral("query"), key});
    // A query that does not end in two minutes gives -1, which both callers treat like any other
    // non-zero status.
    if (!reg.waitForFinished(120000))
        return {-1, {}};
    return {reg.exitCode(), QString::fromLocal8Bit(reg.readAllStandardOutput())};
}

} // namespace

RegistryValues registryValues(const WinePrefix &prefix, const QString &key)
{
    RegistryValues values;
    const auto [exitCode, output] = regQuery(prefix, key);
    if (exitCode != 0)
        return values;
    // "    Name    REG_TYPE    data": four spaces apart; the name may hold single spaces.
    static const QRegularExpression line(QStringLiteral("^    (.+?)    (REG_[A-Z_]+)    ?(.*)$"));
    // Splitting at \r?\n keeps a carriage return out of the data. The line "    NoModify
    // REG_DWORD    0x1" becomes NoModify -> (REG_DWORD, 0x1), while the key's own line and blank
    // lines lack the leading spaces and are passed over.
    for (const QString &text : output.split(QRegularExpression(QStringLiteral("\r?\n")))) {
        const auto match = line.match(text);
        if (match.hasMatch())
            values.insert(match.captured(1), {match.captured(2), match.captured(3)});
    }
    return values;
}

bool registryKeyExists(const WinePrefix &prefix, const QString &key)
{
    // Goes by the exit code, since registryValues() is empty both for a missing key and for one
    // without values.
    return regQuery(prefix, key).first == 0;
}

bool deleteRegistryKey(const WinePrefix &prefix, const QString &key)
{
    QProcess reg;
    reg.setProcessEnvironment(prefix.environment());
    // /f stops reg from asking for a confirmation that nobody would answer.
    reg.start(WinePrefix::wine(), {QStringLiteral("reg"), QStringLiteral("delete"), key, QStringLiteral("/f")});
    reg.waitForFinished(120000);
    // The key is looked up again rather than reg's status trusted, so a key that was not there to
    // begin with also counts as gone.
    return !registryKeyExists(prefix, key);
}
