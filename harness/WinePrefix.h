#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A private Wine prefix, made fresh in a temporary folder for the Windows library's tests and the
// bench, with a wineserver of its own that lives as long as the object: a test binary makes one
// in initTestCase and lets it go in cleanupTestCase. Under Wine, \\.\COMn opens whatever the
// prefix's dosdevices/comn links to, so a test points that link at the simulator's terminal.
class WinePrefix {
public:
    WinePrefix();
    // Ends the prefix's wineserver (end()) and removes the folder.
    ~WinePrefix();
    WinePrefix(const WinePrefix &) = delete;
    WinePrefix &operator=(const WinePrefix &) = delete;

    // Makes the prefix (wineboot) and starts its server; empty when it works, else why not, in
    // words a test can print.
    QString create();
    // Ends the prefix's wineserver and every Wine program still running in it (wineserver -k,
    // never by a process's name); again, or before create(), it does nothing.
    void end();

    // /usr/lib/wine/wine64 (Debian's wine64 package), else wine64 on the PATH; empty when there
    // is none. The prefix's server is the wineserver beside it.
    static QString wine();
    static QString wineserver();

    QString path() const { return m_folder.path(); }
    // The Linux path of a Windows device name's link, e.g. "com4": <prefix>/dosdevices/com4.
    QString dosDevice(const QString &name) const;
    // The Linux path of C:\<relative> (relative with forward slashes), and its Windows form.
    QString onDriveC(const QString &relative) const;
    static QString windowsPathOnC(const QString &relative);
    // The Linux paths of the user's %APPDATA% and of %PROGRAMDATA% inside the prefix.
    QString appData() const;
    QString programData() const;

    // The system's environment for a program under this prefix: WINEPREFIX, Wine kept quiet,
    // no ELEXS_* variable of the caller's (each test sets the ones it means).
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_folder;
    bool m_created = false;
};
