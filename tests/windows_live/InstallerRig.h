#pragma once

// What the installer's tests do under Wine as an administrator does on a PC: run the installer
// and the uninstaller to their end, look at the installed folder, the Start menu and the
// registry of the prefix.

#include "WineDesktop.h"
#include "WinePrefix.h"

#include <QDateTime>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// An installer's run takes seconds; a loaded 2-core machine, minutes.
constexpr int kInstallMs = 600000;

// The exit code of a run refused because a program of the folder runs, as Windows has it, and as
// a Linux parent of Wine sees it (its low 8 bits).
constexpr int kFolderBusyExit = 1618;
constexpr int kFolderBusyExitUnderWine = kFolderBusyExit & 0xff;

// The one installer the Windows build left; empty when there is none or more than one.
QString installer();

struct WineRun {
    // Why it did not run to its end; empty when it did.
    QString problem;
    // As a Linux parent sees it: Wine hands on the low 8 bits of the Windows exit code.
    int exitCode = -1;
    QString output;
};

// Runs a Windows program under the prefix, on the display, to its end. Even a silent installer
// is a windowed program: started without the display, it would make the prefix's desktop
// without one, and the program's window could not be made after it.
WineRun runToEnd(const WinePrefix &prefix, const WineDesktop &desktop, const QStringList &arguments);
// The same; empty when it ended with 0, else what went wrong.
QString runUnderWine(const WinePrefix &prefix, const WineDesktop &desktop, const QStringList &arguments);

// What an installer's test case needs before its first run: the one installer, the prefix made
// ready for the Windows program, the display started. Empty when all is there, else what is not.
QString readyToInstall(WinePrefix &prefix, WineDesktop &desktop);

// Where the installs go, relative to C:\ (WinePrefix::onDriveC): the one for every user, and the
// prefix's user's own (setup.exe /CurrentUser), %LOCALAPPDATA%\Programs\Velorin.
const QString kMachineFolder = QStringLiteral("Program Files/Velorin");
QString perUserFolder(const WinePrefix &prefix);

// The installed Uninstall.exe /S run, and its folder waited for until it is gone: the
// uninstaller copies itself away and ends at once, and the copy does the work. Empty when the
// folder went, else what went wrong.
QString uninstalledSilently(const WinePrefix &prefix, const WineDesktop &desktop, const QString &folder = kMachineFolder);

// The uninstaller of the folder (relative to C:\) run in place, so that it is the process that
// does the work and its exit code tells how that went: "Uninstall.exe /S _?=C:\Program
// Files\Velorin", the folder unquoted at the end of the command line, as NSIS reads it. Wine
// quotes an argument that has a space: the folder goes as its words, which it joins with spaces.
QStringList uninstallInPlace(const QString &folder = kMachineFolder);

// The version in the installer's name, Velorin-<version>-setup.exe.
QString installerVersion();

// Where a silent run tells why it refused: %TEMP%\Velorin-setup.log of the prefix's user.
QString setupLog(const WinePrefix &prefix);

// Each file of the folder with its time and its bytes' digest.
QStringList folderState(const QString &folder);
// A time no installer gives a file, set by markFiles() on every file of the folder, so that
// folderState() tells a file a refused run wrote (it would have the installer's time or now).
inline const QDateTime kMarkedFileTime = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
bool markFiles(const QString &folder);

// Every file under folder, relative to it.
QStringList filesUnder(const QString &folder);

// The Start menu's entry, in the all-users menu or the user's.
QStringList startMenuEntries(const WinePrefix &prefix);

// The user's %TEMP% in the prefix, where a silent run tells why it refused.
QString userTemp(const WinePrefix &prefix);

// The values of a registry key (e.g. HKLM\Software\...) as `reg query` reads them back from the
// prefix: name -> (type, data), e.g. "NoModify" -> ("REG_DWORD", "0x1"); its default value is
// named "(Default)". Empty when the key is not there.
using RegistryValues = QMap<QString, QPair<QString, QString>>;
RegistryValues registryValues(const WinePrefix &prefix, const QString &key);
// The uninstall entry as Windows expects it of an install in folder (as Windows writes it, C:\...),
// a row per value, for a test's _data function: columns value, type and data.
void addUninstallEntryRows(const QString &folder);
// The row's value read back from the entry under key: the whole body of a test that
// addUninstallEntryRows() fed.
void compareUninstallEntryValue(const WinePrefix &prefix, const QString &key);
// Whether the key is there at all, values or none.
bool registryKeyExists(const WinePrefix &prefix, const QString &key);
// Takes the key away with all beneath it, as a profile cleaner or a hand in regedit does; true
// when it is gone after.
bool deleteRegistryKey(const WinePrefix &prefix, const QString &key);
