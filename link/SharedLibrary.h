#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// One library file loaded by the system's own loader, its routines looked up by name. What is
// the same on every system (where the program looks, in which order, what it tells) is the
// caller's (ElexsLibrary); beneath it one file per system: posix/SharedLibrary.cpp (dlopen
// through QLibrary) and windows/SharedLibrary.cpp (LoadLibraryExW held to the program's folder
// and the system's, GetProcAddress). A loaded library stays loaded for the process's life.
class SharedLibrary final {
public:
    SharedLibrary();
    ~SharedLibrary();

    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    // Loads the system's file for baseName (libELEXS.so, ELEXS.dll) from folder, and from
    // nowhere else. False, with errorString() set, when it cannot be loaded.
    bool loadFrom(const QString &folder, const char *baseName);
    // Loads baseName from the system's library paths, where the system has paths the program
    // may trust for it (Linux: ld.so's; Windows: none, since its search takes in the current
    // folder and PATH, so this gives false there).
    bool loadFromSystemPaths(const char *baseName);
    static bool searchesSystemPaths();

    // The routine's address, null when the library lacks it.
    void *resolve(const char *routine);

    // The file that was loaded, empty while nothing is.
    QString fileName() const;
    // The loader's reason for the last failure.
    QString errorString() const;

    // Where the program's own installation keeps its libraries, for an executable in folder:
    // Linux: that folder and the private folder ../lib/velorin; Windows: that folder only.
    static QStringList installationFolders(const QString &executableFolder);
    // The executable's folder, asked of the system (for a caller without a QCoreApplication).
    static QString executableFolder();

private:
    struct State;
    std::unique_ptr<State> m;
};
