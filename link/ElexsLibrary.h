#pragma once

#include "SerialLink.h"

#include "SharedLibrary.h"

#include <QString>
#include <QStringList>

#include <memory>

// The serial-link library ELEXS, loaded by name at run time, never linked, so that a site can
// drop in another build of the same six routines. It is looked for in the program's own
// installation (the executable's folder, then on Linux its private folder ../lib/velorin beside
// it), then on Linux in the system's library paths; never in the current directory, and on
// Windows nowhere but the program's folder (SharedLibrary.h). Each routine is resolved at its
// first call.
//
// Whatever is missing (the library or a routine) is told once on standard error; the calls then
// act as on a port that cannot be opened: openCom gives 0, readByte -1, the rest do nothing.
class ElexsLibrary final : public SerialLink {
public:
    // searchFolders: where to look before the system paths; empty means the program's own
    // installation. A test passes a folder of its own.
    explicit ElexsLibrary(QStringList searchFolders = {});
    ~ElexsLibrary() override;

    ElexsLibrary(const ElexsLibrary &) = delete;
    ElexsLibrary &operator=(const ElexsLibrary &) = delete;

    int16_t openCom(const char *mode) override;
    void closeCom() override;
    void sendByte(int16_t value) override;
    int16_t readByte() override;
    void delay(double milliseconds) override;
    void timeInit() override;

    // The file that was loaded, empty while nothing is.
    QString loadedFile() const;

    static QStringList installationFolders();

private:
    template <typename Fn> struct Routine;
    struct Routines;

    // The routine's address, resolved at its first use; null when it is missing.
    template <typename Fn> Fn resolved(Routine<Fn> &routine);
    bool ensureLoaded();

    QStringList m_searchFolders;
    SharedLibrary m_library;
    bool m_loadTried = false;
    bool m_loaded = false;
    std::unique_ptr<Routines> m_routines;
};
