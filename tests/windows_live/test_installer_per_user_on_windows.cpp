// The install for one user, as a user without an administrator's rights makes it:
// Velorin-<version>-setup.exe /CurrentUser /S puts the program into the user's
// %LOCALAPPDATA%\Programs\Velorin, its menu entry into the user's Start menu and its uninstall
// entry into HKCU, and nothing into Program Files, the machine's registry or %PROGRAMDATA%\elexs.
// While velorin.exe runs from it, an upgrade and a removal with /S are refused as the machine's
// are and leave it whole. Beside the install for every user, its uninstaller takes away the
// user's install alone and leaves the user's ports files and record, also once the user's
// registry keys are gone: then it takes the folder's files and the menu entries that start them,
// tells so, and leaves every entry and key.
//
// Under Wine every program runs with an administrator's rights, so this shows where each install
// goes and what its uninstaller takes, not that the user's needs no rights (that, and the
// administrator's prompt of the install for every user, only a Windows PC shows).
#include "DeviceTraffic.h"
#include "InstallerRig.h"
#include "TestFiles.h"
#include "WindowsVelorin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kUserUninstallKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velorin");
const QString kUserVendorKey = QStringLiteral("HKCU\\Software\\Velorin");
const QString kMachineUninstallKey = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velorin");
const QString kMachineVendorKey = QStringLiteral("HKLM\\Software\\Velorin");
const QString kStartMenuTail = QStringLiteral("/Microsoft/Windows/Start Menu/Programs/Velorin/Velorin.lnk");

} // namespace

class InstallerPerUserOnWindowsTest : public QObject {
    Q_OBJECT

    WinePrefix m_prefix;
    WineDesktop m_desktop;
    std::unique_ptr<devsim::DeviceSimulator> m_com4;
    QStringList m_userFiles;

    QString folder() const { return perUserFolder(m_prefix); }
    QString installedFolder() const { return m_prefix.onDriveC(folder()); }
    QString machineSettingFolder() const { return m_prefix.programData() + QStringLiteral("/elexs"); }

private slots:
    void initTestCase();
    void installsForTheUserAlone();
    void uninstallEntry_data();
    void uninstallEntry();
    void runningCopyRefuses_data();
    void runningCopyRefuses();
    void uninstallLeavesTheMachineInstall_data();
    void uninstallLeavesTheMachineInstall();
};

void InstallerPerUserOnWindowsTest::initTestCase()
{
    const QString notReady = readyToInstall(m_prefix, m_desktop);
    QVERIFY2(notReady.isEmpty(), qPrintable(notReady));
    m_com4 = std::make_unique<devsim::DeviceSimulator>(m_prefix.dosDevice(QStringLiteral("com4")).toStdString());
    // What the user keeps outside the program's folder: the user's ports file and record.
    const QString localAppData = QFileInfo(m_prefix.appData()).path() + QStringLiteral("/Local");
    m_userFiles = QStringList{m_prefix.appData() + QStringLiteral("/elexs/ports"),
                              localAppData + QStringLiteral("/elexs/record/session-1.log")};
    for (const QString &file : m_userFiles)
        writeFile(file, "# kept by the user\n");
}

void InstallerPerUserOnWindowsTest::installsForTheUserAlone()
{
    QVERIFY(QDir(machineSettingFolder()).removeRecursively());
    const QString problem = runUnderWine(m_prefix, m_desktop, {installer(), QStringLiteral("/CurrentUser"), QStringLiteral("/S")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const QStringList installed = filesUnder(installedFolder());
    for (const QString &needed : {QStringLiteral("velorin.exe"), QStringLiteral("ELEXS.dll"), QStringLiteral("Uninstall.exe"),
                                  QStringLiteral("platforms/qwindows.dll"), QStringLiteral("velorin-log.exe")})
        QVERIFY2(installed.contains(needed), qPrintable(installed.join(QLatin1Char(' '))));
    QCOMPARE(startMenuEntries(m_prefix), QStringList{m_prefix.appData() + kStartMenuTail});
    // Its entry's size, the one Settings shows: the folder's, in kilobytes, within a kilobyte a file.
    const auto estimated = registryValues(m_prefix, kUserUninstallKey).value(QStringLiteral("EstimatedSize"));
    QCOMPARE(estimated.first, QStringLiteral("REG_DWORD"));
    qint64 bytes = 0;
    for (const QString &file : installed)
        bytes += QFileInfo(installedFolder() + QLatin1Char('/') + file).size();
    QVERIFY2(qAbs(estimated.second.toLongLong(nullptr, 16) - bytes / 1024) <= installed.size(),
             qPrintable(QStringLiteral("%1 KB given, the folder has %2 bytes").arg(estimated.second).arg(bytes)));

    // Nothing of the machine's: no folder in Program Files, no key in HKLM, no setting folder.
    QVERIFY2(!QFileInfo::exists(m_prefix.onDriveC(kMachineFolder)), qPrintable(filesUnder(m_prefix.onDriveC(kMachineFolder)).join(QLatin1Char(' '))));
    for (const QString &key : {kMachineUninstallKey, kMachineVendorKey})
        QVERIFY2(!registryKeyExists(m_prefix, key), qPrintable(key));
    QVERIFY(!QFileInfo::exists(machineSettingFolder()));
}

void InstallerPerUserOnWindowsTest::uninstallEntry_data()
{
    addUninstallEntryRows(WinePrefix::windowsPathOnC(perUserFolder(m_prefix)));
}

void InstallerPerUserOnWindowsTest::uninstallEntry()
{
    compareUninstallEntryValue(m_prefix, kUserUninstallKey);
}

void InstallerPerUserOnWindowsTest::runningCopyRefuses_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("refused");
    QTest::newRow("upgrade /CurrentUser /S") << QStringList{installer(), QStringLiteral("/CurrentUser"), QStringLiteral("/S")}
                                             << "not installed";
    QTest::newRow("Uninstall.exe /S _?=folder") << uninstallInPlace(perUserFolder(m_prefix)) << "not removed";
}

void InstallerPerUserOnWindowsTest::runningCopyRefuses()
{
    QFETCH(QStringList, command);
    QFETCH(QString, refused);

    QVERIFY(markFiles(installedFolder()));
    const QStringList before = folderState(installedFolder());
    const RegistryValues entryBefore = registryValues(m_prefix, kUserUninstallKey);
    QVERIFY(!entryBefore.isEmpty());
    const int loggedBefore = fileLines(setupLog(m_prefix)).size();

    WindowsVelorin velorin(m_prefix, m_desktop);
    const QString running = WinePrefix::windowsPathOnC(folder() + QStringLiteral("/velorin.exe"));
    const QString notStarted = velorin.start(running);
    QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
    QVERIFY(m_com4->waitForSlaveOpen(true, 10s));

    const WineRun run = runToEnd(m_prefix, m_desktop, command);
    QVERIFY2(run.problem.isEmpty(), qPrintable(run.problem));
    QVERIFY2(run.exitCode == kFolderBusyExitUnderWine, qPrintable(QStringLiteral("exit code %1: %2").arg(run.exitCode).arg(run.output)));
    const QString line = QStringLiteral("Velorin %1: %2: %3 is running; %4 is left as it was (exit code %5)")
                             .arg(installerVersion(), refused, running, WinePrefix::windowsPathOnC(folder()))
                             .arg(kFolderBusyExit);
    QVERIFY2(run.output.contains(line), qPrintable(run.output));
    const QStringList logged = fileLines(setupLog(m_prefix)).mid(loggedBefore);
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().contains(line), qPrintable(logged.first()));

    // The user's install as it was: its files, its entry, its menu entry; and the program runs on.
    QCOMPARE(folderState(installedFolder()), before);
    QCOMPARE(registryValues(m_prefix, kUserUninstallKey), entryBefore);
    QCOMPARE(startMenuEntries(m_prefix), QStringList{m_prefix.appData() + kStartMenuTail});
    m_com4->clearReceived();
    QVERIFY(velorin.click(place::start()));
    QVERIFY(m_com4->waitForReceived(kStartCycleByteCount, 60s));
    QCOMPARE(m_com4->receivedValues(), startCycleBytes());
    const QString notClosed = velorin.close();
    QVERIFY2(notClosed.isEmpty(), qPrintable(notClosed));
    QVERIFY(m_com4->waitForSlaveOpen(false, 10s));
}

// The uninstaller run by the same user (an administrator under Wine) takes the install it belongs
// to, the user's, not the one for every user that stands beside it; also when the user's keys,
// which name the user's folder, are gone and only the machine's keys are left to be found.
void InstallerPerUserOnWindowsTest::uninstallLeavesTheMachineInstall_data()
{
    QTest::addColumn<QStringList>("lostKeys");
    QTest::addColumn<QString>("told");
    QTest::newRow("user's keys there") << QStringList{} << QString();
    // The uninstall entry's InstallLocation still names the folder as the user's.
    QTest::newRow("user's folder key deleted") << QStringList{kUserVendorKey} << QString();
    QTest::newRow("user's keys deleted")
        << QStringList{kUserUninstallKey, kUserVendorKey}
        << QStringLiteral("Velorin %1: removed: the program's files in %2 and the Start menu entries that start them; no "
                          "uninstall entry names that folder, so every uninstall entry and registry key is left as it was")
               .arg(installerVersion(), WinePrefix::windowsPathOnC(perUserFolder(m_prefix)));
}

void InstallerPerUserOnWindowsTest::uninstallLeavesTheMachineInstall()
{
    QFETCH(QStringList, lostKeys);
    QFETCH(QString, told);

    for (const QStringList &setup : {QStringList{installer(), QStringLiteral("/CurrentUser"), QStringLiteral("/S")},
                                     QStringList{installer(), QStringLiteral("/S")}}) {
        const bool forTheUser = setup.contains(QStringLiteral("/CurrentUser"));
        if (QFileInfo::exists(forTheUser ? installedFolder() : m_prefix.onDriveC(kMachineFolder)))
            continue;
        const QString notInstalled = runUnderWine(m_prefix, m_desktop, setup);
        QVERIFY2(notInstalled.isEmpty(), qPrintable(notInstalled));
    }
    const QString machineFolder = m_prefix.onDriveC(kMachineFolder);
    QVERIFY(markFiles(machineFolder));
    const QStringList machineBefore = folderState(machineFolder);
    const RegistryValues machineEntry = registryValues(m_prefix, kMachineUninstallKey);
    QCOMPARE(machineEntry.value(QStringLiteral("InstallLocation")).second, WinePrefix::windowsPathOnC(kMachineFolder));
    QCOMPARE(startMenuEntries(m_prefix).size(), 2);
    for (const QString &key : lostKeys)
        QVERIFY2(deleteRegistryKey(m_prefix, key), qPrintable(key));
    const int loggedBefore = fileLines(setupLog(m_prefix)).size();

    const QString notUninstalled = uninstalledSilently(m_prefix, m_desktop, folder());
    QVERIFY2(notUninstalled.isEmpty(), qPrintable(notUninstalled));
    for (const QString &key : {kUserUninstallKey, kUserVendorKey})
        QVERIFY2(!registryKeyExists(m_prefix, key), qPrintable(key));
    // The user's menu folder goes with both its entries (the program's and the uninstaller's).
    QCOMPARE(startMenuEntries(m_prefix), QStringList{m_prefix.programData() + kStartMenuTail});
    QVERIFY(!QFileInfo::exists(QFileInfo(m_prefix.appData() + kStartMenuTail).path()));
    for (const QString &file : m_userFiles)
        QCOMPARE(fileLines(file), QStringList{QStringLiteral("# kept by the user")});

    QCOMPARE(folderState(machineFolder), machineBefore);
    QCOMPARE(registryValues(m_prefix, kMachineUninstallKey), machineEntry);
    QVERIFY(registryKeyExists(m_prefix, kMachineVendorKey));
    if (!told.isEmpty()) {
        // The uninstaller's copy tells once the folder is gone.
        QElapsedTimer waited;
        waited.start();
        while (fileLines(setupLog(m_prefix)).size() == loggedBefore && waited.elapsed() < kInstallMs)
            QThread::msleep(250);
        const QStringList logged = fileLines(setupLog(m_prefix)).mid(loggedBefore);
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(told), qPrintable(logged.first()));
    }
}

QTEST_GUILESS_MAIN(InstallerPerUserOnWindowsTest)
#include "test_installer_per_user_on_windows.moc"
