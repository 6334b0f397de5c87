/*
 * Forwards the serial calls to a library that is loaded at the first of them. Each goes through
 * resolved(), which has ensureLoaded() find the library and then looks up the one routine; both
 * remember their outcome, so a failure is neither retried nor told twice. These records have no
 * lock, so calls from several threads need one outside.
 */
#include "ElexsLibrary.h"

#include "StandardError.h"
#include "elexs.h"

#include <QCoreApplication>

namespace {

const char *const kLibraryName = "ELEXS";

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before (or without) an application object, ask the system where this program lives.
    return SharedLibrary::executableFolder();
}

} // namespace

template <typename Fn> struct ElexsLibrary::Routine {
    const char *name;
    Fn address = nullptr;
    // Set at the lookup itself: true with a null address means the routine is missing, not that it
    // was never looked for.
    bool resolveTried = false;
};

// The six routines by their exported names, each with the type elexs.h gives it, so that a
// change there cannot go unnoticed here.
struct ElexsLibrary::Routines {
    Routine<decltype(&OPENCOM)> open{"OPENCOM"};
    Routine<decltype(&CLOSECOM)> close{"CLOSECOM"};
    Routine<decltype(&SENDBYTE)> send{"SENDBYTE"};
    Routine<decltype(&READBYTE)> read{"READBYTE"};
    Routine<decltype(&DELAY)> delay{"DELAY"};
    Routine<decltype(&TIMEINIT)> timeInit{"TIMEINIT"};
};

ElexsLibrary::ElexsLibrary(QStringList searchFolders)
    : m_searchFolders(std::move(searchFolders)), m_routines(std::make_unique<Routines>())
{
}

ElexsLibrary::~ElexsLibrary()
{
    // The library keeps the port; leaving it loaded for the process's life is what keeps a port
    // that is still open valid until the program ends.
}

QStringList ElexsLibrary::installationFolders()
{
    const QString folder = executableFolder();
    // QDir takes an empty path as the current directory, where the library must never be looked
    // for.
    if (folder.isEmpty())
        return {};
    return SharedLibrary::installationFolders(folder);
}

bool ElexsLibrary::ensureLoaded()
{
    if (m_loadTried)
        return m_loaded;
    m_loadTried = true;

    // Folders given to the constructor replace the installation's, but the system paths below are
    // still searched after them.
    const QStringList folders = m_searchFolders.isEmpty() ? installationFolders() : m_searchFolders;
    QStringList reasons;
    for (const QString &folder : folders) {
        if (m_library.loadFrom(folder, kLibraryName)) {
            m_loaded = true;
            return true;
        }
        reasons << m_library.errorString();
    }
    if (SharedLibrary::searchesSystemPaths()) {
        if (m_library.loadFromSystemPaths(kLibraryName)) {
            m_loaded = true;
            return true;
        }
        reasons << m_library.errorString();
    }
    const QString places = SharedLibrary::searchesSystemPaths()
                               ? QStringLiteral("%1 and the system library paths")
                               : QStringLiteral("%1 only");
    // On Linux the installation's two folders and the system paths give three reasons here, in the
    // order they were tried.
    tellOnStandardError(
        QStringLiteral("velorin: the serial-link library %1 could not be loaded; no port can be "
                       "opened. Looked in: %2. Reason: %3")
            .arg(QLatin1String(kLibraryName), places.arg(folders.join(QStringLiteral(", "))),
                 reasons.join(QStringLiteral("; "))));
    return false;
}

template <typename Fn> Fn ElexsLibrary::resolved(Routine<Fn> &routine)
{
    if (routine.resolveTried)
        return routine.address;
    // resolveTried stays false here: no lookup was made, and ensureLoaded() has already told why
    // the library is absent.
    if (!ensureLoaded())
        return nullptr;
    routine.resolveTried = true;
    routine.address = reinterpret_cast<Fn>(m_library.resolve(routine.name));
    if (!routine.address) {
        tellOnStandardError(
            QStringLiteral("velorin: the serial-link library %1 does not export the routine %2; "
                           "that call does nothing. Install a complete build of the library.")
                .arg(m_library.fileName(), QLatin1String(routine.name)));
    }
    return routine.address;
}

QString ElexsLibrary::loadedFile() const
{
    return m_library.fileName();
}

int16_t ElexsLibrary::openCom(const char *mode)
{
    auto fn = resolved(m_routines->open);
    // The 0 sends callers down their usual failure path: connectAtStartUp() tries COM3 after COM4,
    // gets 0 again and shows its message.
    return fn ? fn(mode) : 0;
}

void ElexsLibrary::closeCom()
{
    if (auto fn = resolved(m_routines->close))
        fn();
}

void ElexsLibrary::sendByte(int16_t value)
{
    if (auto fn = resolved(m_routines->send))
        fn(value);
}

int16_t ElexsLibrary::readByte()
{
    auto fn = resolved(m_routines->read);
    // -1 lies outside the byte range 0..255, so it cannot pass for data; a burst without the
    // routine hands on twenty of them.
    return fn ? fn() : -1;
}

void ElexsLibrary::delay(double milliseconds)
{
    if (auto fn = resolved(m_routines->delay))
        fn(milliseconds);
}

void ElexsLibrary::timeInit()
{
    if (auto fn = resolved(m_routines->timeInit))
        fn();
}
