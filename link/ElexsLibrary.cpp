#include "ElexsLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

const char *const kLibraryName = "ELEXS";
const char *const kRoutineNames[] = {"OPENCOM", "CLOSECOM", "SENDBYTE", "READBYTE", "DELAY", "TIMEINIT"};

using OpenFn = int16_t (*)(const char *);
using VoidFn = void (*)();
using SendFn = void (*)(int16_t);
using ReadFn = int16_t (*)();
using DelayFn = void (*)(double);

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before (or without) an application object, ask the system where this program lives.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? QFileInfo(self.canonicalFilePath()).absolutePath() : QString();
}

} // namespace

ElexsLibrary::ElexsLibrary(QStringList searchFolders)
    : m_searchFolders(std::move(searchFolders))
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
    std::fprintf(stderr,
                 "velorin: the serial-link library %s could not be loaded; no port can be opened. "
                 "Looked in: %s and the system library paths. Reason: %s\n",
                 kLibraryName, qPrintable(folders.join(QStringLiteral(", "))),
                 qPrintable(reasons.join(QStringLiteral("; "))));
    return false;
}

void *ElexsLibrary::routine(Routine which)
{
    if (m_resolveTried[which])
        return m_routines[which];
    if (!ensureLoaded())
        return nullptr;
    m_resolveTried[which] = true;
    m_routines[which] = reinterpret_cast<void *>(m_library.resolve(kRoutineNames[which]));
    if (!m_routines[which]) {
        std::fprintf(stderr,
                     "velorin: the serial-link library %s does not export the routine %s; "
                     "that call does nothing. Install a complete build of the library.\n",
                     qPrintable(m_library.fileName()), kRoutineNames[which]);
    }
    return m_routines[which];
}

QString ElexsLibrary::loadedFile() const
{
    return m_loaded ? m_library.fileName() : QString();
}

int16_t ElexsLibrary::openCom(const char *mode)
{
    auto fn = reinterpret_cast<OpenFn>(routine(Open));
    return fn ? fn(mode) : 0;
}

void ElexsLibrary::closeCom()
{
    if (auto fn = reinterpret_cast<VoidFn>(routine(Close)))
        fn();
}

void ElexsLibrary::sendByte(int16_t value)
{
    if (auto fn = reinterpret_cast<SendFn>(routine(Send)))
        fn(value);
}

int16_t ElexsLibrary::readByte()
{
    auto fn = reinterpret_cast<ReadFn>(routine(Read));
    return fn ? fn() : -1;
}

void ElexsLibrary::delay(double milliseconds)
{
    if (auto fn = reinterpret_cast<DelayFn>(routine(Delay)))
        fn(milliseconds);
}

void ElexsLibrary::timeInit()
{
    if (auto fn = reinterpret_cast<VoidFn>(routine(TimeInit)))
        fn();
}
