// The installer as an administrator rolls it out: Velorin-<version>-setup.exe /S under Wine puts
// the program into Program Files\Velorin with a Start menu entry; the installed velorin.exe runs
// there against the simulated device on COM4; Uninstall.exe /S takes away all it put there, its
// registry keys too, and leaves the user's ports files and record alone.
#include "DeviceTraffic.h"
#include "InstallerRig.h"
#include "TestFiles.h"
#include "WindowsVelorin.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

class InstallerOnWindowsTest : public QObject {
    Q_OBJECT

    WinePrefix m_prefix;
    WineDesktop m_desktop;

private slots:
    void initTestCase();
    void installRunUninstall();
    void machineSettingFolderMadeAndKept();
};

void InstallerOnWindowsTest::initTestCase()
{
    const QString notReady = readyToInstall(m_prefix, m_desktop);
    QVERIFY2(notReady.isEmpty(), qPrintable(notReady));
}

void InstallerOnWindowsTest::installRunUninstall()
{
    // What the user and the technician keep outside the program's folder, before and after.
    const QString localAppData = QFileInfo(m_prefix.appData()).path() + QStringLiteral("/Local");
    const QStringList userFiles{m_prefix.appData() + QStringLiteral("/elexs/ports"),
                                m_prefix.programData() + QStringLiteral("/elexs/ports"),
                                localAppData + QStringLiteral("/elexs/record/session-1.log")};
    for (const QString &file : userFiles) {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        writeFile(file, "# kept by the user\n");
    }

    const QString problem = runUnderWine(m_prefix, m_desktop, {installer(), QStringLiteral("/S")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString folder = m_prefix.onDriveC(QStringLiteral("Program Files/Velorin"));
    const QStringList installed = filesUnder(folder);
    for (const QString &needed : {QStringLiteral("velorin.exe"), QStringLiteral("ELEXS.dll"), QStringLiteral("Uninstall.exe"),
                                  QStringLiteral("Qt6Core.dll"), QStringLiteral("platforms/qwindows.dll"),
                                  QStringLiteral("velorin-log.exe"), QStringLiteral("velorin-ports.exe"), QStringLiteral("fonts/DejaVuSans.ttf")})
        QVERIFY2(installed.contains(needed), qPrintable(installed.join(QLatin1Char(' '))));
    QCOMPARE(startMenuEntries(m_prefix).size(), 1);

    // The record's reader, run from a console by its installed path.
    QProcess reader;
    reader.setProcessEnvironment(m_prefix.environment());
    reader.start(WinePrefix::wine(), {WinePrefix::windowsPathOnC(QStringLiteral("Program Files/Velorin/velorin-log.exe")),
                                      QStringLiteral("--version")});
    QVERIFY(reader.waitForFinished(120000));
    QCOMPARE(reader.exitCode(), 0);
    QVERIFY(reader.readAllStandardOutput().startsWith("velorin-log "));

    // The installed program, started from there by its Windows path, with the device on COM4.
    {
        const auto com4 = std::make_unique<devsim::DeviceSimulator>(m_prefix.dosDevice(QStringLiteral("com4")).toStdString());
        WindowsVelorin velorin(m_prefix, m_desktop);
        const QString notStarted = velorin.start(WinePrefix::windowsPathOnC(QStringLiteral("Program Files/Velorin/velorin.exe")));
        QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
        QVERIFY(com4->waitForSlaveOpen(true, 10s));
        QVERIFY(velorin.click(place::start()));
        QVERIFY(com4->waitForReceived(kStartCycleByteCount, 60s));
        QCOMPARE(com4->receivedValues(), startCycleBytes());
        const QString notClosed = velorin.close();
        QVERIFY2(notClosed.isEmpty(), qPrintable(notClosed));
    }

    const QString notUninstalled = uninstalledSilently(m_prefix, m_desktop);
    QVERIFY2(notUninstalled.isEmpty(), qPrintable(notUninstalled));
    QCOMPARE(startMenuEntries(m_prefix), QStringList());
    // Its registry keys go too: the uninstall entry, and the vendor's key its folder was kept in.
    for (const QString &key : {QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velorin"),
                               QStringLiteral("HKLM\\Software\\Velorin")})
        QVERIFY2(!registryKeyExists(m_prefix, key), qPrintable(key));
    for (const QString &file : userFiles)
        QCOMPARE(fileLines(file), QStringList{QStringLiteral("# kept by the user")});
}

// The machine's setting folder, %PROGRAMDATA%\elexs, made by the installer where there is none,
// and left with its files by the uninstaller: they are the machine's settings. That the folder
// becomes the administrators' alone only a Windows PC shows: Wine's icacls changes nothing.
void InstallerOnWindowsTest::machineSettingFolderMadeAndKept()
{
    const QString machineFolder = m_prefix.programData() + QStringLiteral("/elexs");
    QVERIFY(QDir(machineFolder).removeRecursively());
    const QString problem = runUnderWine(m_prefix, m_desktop, {installer(), QStringLiteral("/S")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(QFileInfo(machineFolder).isDir());
    writeFile(machineFolder + QStringLiteral("/ports"), "COM4 COM7\n");

    const QString notUninstalled = uninstalledSilently(m_prefix, m_desktop);
    QVERIFY2(notUninstalled.isEmpty(), qPrintable(notUninstalled));
    QCOMPARE(fileLines(machineFolder + QStringLiteral("/ports")), QStringList{QStringLiteral("COM4 COM7")});
}

QTEST_GUILESS_MAIN(InstallerOnWindowsTest)
#include "test_installer_on_windows.moc"
