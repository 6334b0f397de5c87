// The installer on a fleet's PC where the operator left Velorin open: an upgrade or a removal
// pushed with /S while velorin.exe runs from the installed folder is refused with a non-zero exit
// code and a line saying why, before a file of the folder is touched, and the program runs on;
// a copy running from another folder does not stand in the way. And the uninstall entry as
// Settings reads it, its keys gone with the program.
//
// Wine lets a running program's files be replaced, so an installer that did not look would go
// through here; what it breaks on Windows (a folder half old, half new) shows only there.
#include "DeviceTraffic.h"
#include "InstallerRig.h"
#include "TestFiles.h"
#include "WindowsVelorin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kFolder = kMachineFolder;
const QString kUninstallKey = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velorin");
const QString kVendorKey = QStringLiteral("HKLM\\Software\\Velorin");
// An uninstaller's window or message box comes up within seconds; a loaded machine, a minute.
constexpr int kDialogMs = 120000;

} // namespace

class InstallerRunningCopyOnWindowsTest : public QObject {
    Q_OBJECT

    WinePrefix m_prefix;
    WineDesktop m_desktop;
    std::unique_ptr<devsim::DeviceSimulator> m_com4;

    QString installedFolder() const { return m_prefix.onDriveC(kFolder); }

private slots:
    void initTestCase();
    void uninstallEntry_data();
    void uninstallEntry();
    void estimatedSizeIsTheFolders();
    void runningCopyRefuses_data();
    void runningCopyRefuses();
    void removalByHandWaitsForTheProgram();
    void copyElsewhereDoesNotBlock();
};

void InstallerRunningCopyOnWindowsTest::initTestCase()
{
    const QString notReady = readyToInstall(m_prefix, m_desktop);
    QVERIFY2(notReady.isEmpty(), qPrintable(notReady));
    const QString problem = runUnderWine(m_prefix, m_desktop, {installer(), QStringLiteral("/S")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(QFileInfo::exists(installedFolder() + QStringLiteral("/velorin.exe")));
    m_com4 = std::make_unique<devsim::DeviceSimulator>(m_prefix.dosDevice(QStringLiteral("com4")).toStdString());
}

void InstallerRunningCopyOnWindowsTest::uninstallEntry_data()
{
    addUninstallEntryRows(WinePrefix::windowsPathOnC(kFolder));
}

void InstallerRunningCopyOnWindowsTest::uninstallEntry()
{
    compareUninstallEntryValue(m_prefix, kUninstallKey);
}

void InstallerRunningCopyOnWindowsTest::estimatedSizeIsTheFolders()
{
    const auto estimated = registryValues(m_prefix, kUninstallKey).value(QStringLiteral("EstimatedSize"));
    QCOMPARE(estimated.first, QStringLiteral("REG_DWORD"));
    bool isNumber = false;
    const qint64 kilobytes = estimated.second.toLongLong(&isNumber, 16);
    QVERIFY2(isNumber, qPrintable(estimated.second));
    qint64 bytes = 0;
    for (const QString &file : filesUnder(installedFolder()))
        bytes += QFileInfo(installedFolder() + QLatin1Char('/') + file).size();
    // Kilobytes, each file's rounded or the whole's: within a kilobyte a file.
    QVERIFY2(qAbs(kilobytes - bytes / 1024) <= filesUnder(installedFolder()).size(),
             qPrintable(QStringLiteral("%1 KB given, the folder has %2 bytes").arg(kilobytes).arg(bytes)));
}

void InstallerRunningCopyOnWindowsTest::runningCopyRefuses_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("refused");
    const QString uninstaller = WinePrefix::windowsPathOnC(kFolder + QStringLiteral("/Uninstall.exe"));
    QTest::newRow("upgrade /S") << QStringList{installer(), QStringLiteral("/S")} << kFolderBusyExitUnderWine
                                << "not installed";
    QTest::newRow("Uninstall.exe /S _?=folder") << uninstallInPlace() << kFolderBusyExitUnderWine << "not removed";
    // Hands the work to a copy of itself in %TEMP% and ends at once, with 0 whatever the copy does.
    QTest::newRow("Uninstall.exe /S") << QStringList{uninstaller, QStringLiteral("/S")} << 0 << "not removed";
}

void InstallerRunningCopyOnWindowsTest::runningCopyRefuses()
{
    QFETCH(QStringList, command);
    QFETCH(int, exitCode);
    QFETCH(QString, refused);

    QVERIFY(markFiles(installedFolder()));
    const QStringList before = folderState(installedFolder());
    const RegistryValues entryBefore = registryValues(m_prefix, kUninstallKey);
    QVERIFY(!entryBefore.isEmpty());
    const int loggedBefore = fileLines(setupLog(m_prefix)).size();

    WindowsVelorin velorin(m_prefix, m_desktop);
    const QString notStarted = velorin.start(WinePrefix::windowsPathOnC(kFolder + QStringLiteral("/velorin.exe")));
    QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
    QVERIFY(m_com4->waitForSlaveOpen(true, 10s));

    const WineRun run = runToEnd(m_prefix, m_desktop, command);
    QVERIFY2(run.problem.isEmpty(), qPrintable(run.problem));
    QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit code %1: %2").arg(run.exitCode).arg(run.output)));
    const QString running = WinePrefix::windowsPathOnC(kFolder + QStringLiteral("/velorin.exe"));
    const QString line = QStringLiteral("Velorin %1: %2: %3 is running; %4 is left as it was (exit code %5)")
                             .arg(installerVersion(), refused, running, WinePrefix::windowsPathOnC(kFolder))
                             .arg(kFolderBusyExit);
    // A run that waits has standard output to say it on; the uninstaller's copy has only the log.
    if (exitCode != 0)
        QVERIFY2(run.output.contains(line), qPrintable(run.output));
    QElapsedTimer waited;
    waited.start();
    // Until the refusal is told, or the uninstaller's copy took the files away.
    while (fileLines(setupLog(m_prefix)).size() == loggedBefore && folderState(installedFolder()) == before
           && waited.elapsed() < kInstallMs)
        QThread::msleep(250);
    const QStringList logged = fileLines(setupLog(m_prefix)).mid(loggedBefore);
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().endsWith(QLatin1Char(' ') + line + QLatin1Char('\r')) || logged.first().endsWith(QLatin1Char(' ') + line),
             qPrintable(logged.first()));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} ")).match(logged.first()).hasMatch(),
             qPrintable(logged.first()));

    // Nothing of the installed copy changed: its files, its entry, its menu entry.
    QCOMPARE(folderState(installedFolder()), before);
    QCOMPARE(registryValues(m_prefix, kUninstallKey), entryBefore);
    QCOMPARE(startMenuEntries(m_prefix).size(), 1);

    // And the operator's program runs on as it did: a Start cycle's bytes on the line.
    m_com4->clearReceived();
    QVERIFY(velorin.click(place::start()));
    QVERIFY(m_com4->waitForReceived(kStartCycleByteCount, 60s));
    QCOMPARE(m_com4->receivedValues(), startCycleBytes());
    const QString notClosed = velorin.close();
    QVERIFY2(notClosed.isEmpty(), qPrintable(notClosed));
    QVERIFY(m_com4->waitForSlaveOpen(false, 10s));
}

// The operator's own removal, from Settings or the menu, while the program runs: the uninstaller
// says so and waits, removing nothing; closed, and Retry clicked, it goes on and removes it all.
void InstallerRunningCopyOnWindowsTest::removalByHandWaitsForTheProgram()
{
    // NSIS's caption, "Velorin Uninstall " (a space at its end), as xdotool's pattern.
    const QString title = QStringLiteral("Velorin Uninstall ?");
    const QStringList before = folderState(installedFolder());
    WindowsVelorin velorin(m_prefix, m_desktop);
    const QString notStarted = velorin.start(WinePrefix::windowsPathOnC(kFolder + QStringLiteral("/velorin.exe")));
    QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));

    // It hands the work to its copy and ends; the copy's window asks to confirm, Return confirms.
    const QString notRun = runUnderWine(m_prefix, m_desktop, {WinePrefix::windowsPathOnC(kFolder + QStringLiteral("/Uninstall.exe"))});
    QVERIFY2(notRun.isEmpty(), qPrintable(notRun));
    const QString uninstaller = m_desktop.waitForWindow({title}, kDialogMs).second;
    QVERIFY(!uninstaller.isEmpty());
    QVERIFY(m_desktop.pressKeys(uninstaller, QStringLiteral("Return")));

    // Its message box, with the uninstaller's title, beside its window.
    QString box;
    QElapsedTimer waited;
    waited.start();
    while (box.isEmpty() && waited.elapsed() < kDialogMs) {
        for (const QString &window : m_desktop.windowsTitled(title)) {
            if (window != uninstaller)
                box = window;
        }
        QThread::msleep(250);
    }
    QVERIFY2(!box.isEmpty(), "no message box while velorin.exe runs");
    QThread::msleep(2000);
    QCOMPARE(folderState(installedFolder()), before);
    QCOMPARE(m_desktop.windowsTitled(title).size(), 2);

    const QString notClosed = velorin.close();
    QVERIFY2(notClosed.isEmpty(), qPrintable(notClosed));
    // Retry, the box's first button.
    QVERIFY(m_desktop.pressKeys(box, QStringLiteral("Return")));
    waited.restart();
    while (QFileInfo::exists(installedFolder()) && waited.elapsed() < kInstallMs)
        QThread::msleep(250);
    QVERIFY2(!QFileInfo::exists(installedFolder()), qPrintable(filesUnder(installedFolder()).join(QLatin1Char(' '))));
    QVERIFY(!registryKeyExists(m_prefix, kUninstallKey));
    // Its last page's Close.
    QVERIFY(m_desktop.pressKeys(uninstaller, QStringLiteral("Return")));

    // Installed again for the next case.
    const QString notInstalled = runUnderWine(m_prefix, m_desktop, {installer(), QStringLiteral("/S")});
    QVERIFY2(notInstalled.isEmpty(), qPrintable(notInstalled));
}

void InstallerRunningCopyOnWindowsTest::copyElsewhereDoesNotBlock()
{
    QVERIFY(markFiles(installedFolder()));
    const QStringList before = folderState(installedFolder());

    // The same program from the build's folder, as a technician may have it unpacked from the zip.
    WindowsVelorin elsewhere(m_prefix, m_desktop);
    const QString notStarted = elsewhere.start(QStringLiteral(VELORIN_WINDOWS_FOLDER) + QStringLiteral("/velorin.exe"));
    QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));

    const QString notUpgraded = runUnderWine(m_prefix, m_desktop, {installer(), QStringLiteral("/S")});
    QVERIFY2(notUpgraded.isEmpty(), qPrintable(notUpgraded));
    QVERIFY(folderState(installedFolder()) != before);
    QVERIFY(QFileInfo(installedFolder() + QStringLiteral("/velorin.exe")).lastModified() != kMarkedFileTime);

    const QString notRemoved = runUnderWine(m_prefix, m_desktop, uninstallInPlace());
    QVERIFY2(notRemoved.isEmpty(), qPrintable(notRemoved));
    QCOMPARE(startMenuEntries(m_prefix), QStringList());
    // The uninstall entry and the vendor's key go with the program.
    QVERIFY(!registryKeyExists(m_prefix, kUninstallKey));
    QVERIFY(!registryKeyExists(m_prefix, kVendorKey));
    const QString notClosed = elsewhere.close();
    QVERIFY2(notClosed.isEmpty(), qPrintable(notClosed));

    // Run in place, the uninstaller could not remove its own file: Windows does that, and the
    // folder, at the next start, which wineboot -r plays.
    QCOMPARE(filesUnder(installedFolder()), QStringList{QStringLiteral("Uninstall.exe")});
    const QString notRestarted = runUnderWine(m_prefix, m_desktop, {QStringLiteral("wineboot"), QStringLiteral("-r")});
    QVERIFY2(notRestarted.isEmpty(), qPrintable(notRestarted));
    QVERIFY2(!QFileInfo::exists(installedFolder()), qPrintable(filesUnder(installedFolder()).join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(InstallerRunningCopyOnWindowsTest)
#include "test_installer_running_copy_on_windows.moc"
