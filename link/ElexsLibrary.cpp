#include "ElexsLibrary.h"

#include "StandardError.h"
#include "elexs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const char *const kLibraryName = "ELEXS";

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before (or without) an application object, ask the system where this program lives.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? QFileInfo(self.canonicalFilePath()).absolutePath() : QString();
}

} // namespace

template <typename Fn> struct ElexsLibrary::Routine {
    const char *name;
    Fn address = nullptr;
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
    if (folder.isEmpty())
        return {};
    // lib/velorin/ is the program's private folder (the build tree keeps the same layout), so
    // the library never has to sit in a public library folder where other programs would see it.
    return {folder, QDir::cleanPath(folder + QStringLiteral("/../lib/velorin"))};
}

bool ElexsLibrary::ensureLoaded()
{
    if (m_loadTried)
        return m_loaded;
    m_loadTried = true;

    const QStringList folders = m_searchFolders.isEmpty() ? installationFolders() : m_searchFolders;
    QStringList reasons;
    for (const QString &folder : folders) {
        // QLibrary adds the platform's prefix and suffix (libELEXS.so, ELEXS.dll).
        m_library.setFileName(QDir(folder).absoluteFilePath(QLatin1String(kLibraryName)));
        if (m_library.load()) {
            m_loaded = true;
            return true;
        }
        reasons << m_library.errorString();
    }
    // A bare name goes to the system's library paths only; the loader never looks in the
    // current directory for it.
    m_library.setFileName(QLatin1String(kLibraryName));
    if (m_library.load()) {
        m_loaded = true;
        return true;
    }
    reasons << m_library.errorString();
    tellOnStandardError(
        QStringLiteral("velorin: the serial-link library %1 could not be loaded; no port can be "
                       "opened. Looked in: %2 and the system library paths. Reason: %3")
            .arg(QLatin1String(kLibraryName), folders.join(QStringLiteral(", ")),
                 reasons.join(QStringLiteral("; "))));
    return false;
}

template <typename Fn> Fn ElexsLibrary::resolved(Routine<Fn> &routine)
{
    if (routine.resolveTried)
        return routine.address;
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
    return m_loaded ? m_library.fileName() : QString();
}

int16_t ElexsLibrary::openCom(const char *mode)
{
    auto fn = resolved(m_routines->open);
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
