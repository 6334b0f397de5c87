#include "SharedLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

struct SharedLibrary::State {
    QLibrary library;
    bool loaded = false;
};

SharedLibrary::SharedLibrary() : m(std::make_unique<State>()) {}

// QLibrary does not unload on destruction, which keeps a port the library still holds valid
// until the program ends.
SharedLibrary::~SharedLibrary() = default;

bool SharedLibrary::loadFrom(const QString &folder, const char *baseName)
{
    // QLibrary adds the platform's prefix and suffix (libELEXS.so).
    m->library.setFileName(QDir(folder).absoluteFilePath(QLatin1String(baseName)));
    m->loaded = m->library.load();
    return m->loaded;
}

bool SharedLibrary::loadFromSystemPaths(const char *baseName)
{
    // A bare name goes to ld.so's library paths only; it never looks in the current directory.
    m->library.setFileName(QLatin1String(baseName));
    m->loaded = m->library.load();
    return m->loaded;
}

bool SharedLibrary::searchesSystemPaths()
{
    return true;
}

void *SharedLibrary::resolve(const char *routine)
{
    return reinterpret_cast<void *>(m->library.resolve(routine));
}

QString SharedLibrary::fileName() const
{
    return m->loaded ? m->library.fileName() : QString();
}

QString SharedLibrary::errorString() const
{
    return m->library.errorString();
}

QStringList SharedLibrary::installationFolders(const QString &executableFolder)
{
    // lib/velorin/ is the program's private folder (the build tree keeps the same layout), so
    // the library never has to sit in a public library folder where other programs would see it.
    return {executableFolder, QDir::cleanPath(executableFolder + QStringLiteral("/../lib/velorin"))};
}

QString SharedLibrary::executableFolder()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? QFileInfo(self.canonicalFilePath()).absolutePath() : QString();
}
