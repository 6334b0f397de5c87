#include "SharedLibrary.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <vector>

namespace {

QString systemMessage(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed()
                             : QStringLiteral("error %1").arg(code);
    LocalFree(text);
    return message;
}

} // namespace

struct SharedLibrary::State {
    HMODULE module = nullptr;
    QString fileName;
    QString error;
};

SharedLibrary::SharedLibrary() : m(std::make_unique<State>()) {}

// Never unloaded: a port the library still holds stays valid until the program ends.
SharedLibrary::~SharedLibrary() = default;

bool SharedLibrary::loadFrom(const QString &folder, const char *baseName)
{
    const QString path = QDir::toNativeSeparators(
        QDir(folder).absoluteFilePath(QLatin1String(baseName) + QStringLiteral(".dll")));
    // By its full path, so the file itself comes from that folder and no other; what it needs
    // in turn comes from the program's folder, the library's own or the system's, never from
    // the current folder or PATH, where anyone could have put a DLL of that name. No system box
    // asks the operator about a file that cannot be read: the failure is told as ours.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = LoadLibraryExW(reinterpret_cast<const wchar_t *>(path.utf16()), nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                        LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                                        LOAD_LIBRARY_SEARCH_SYSTEM32);
    const DWORD failure = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (!module) {
        m->error = QStringLiteral("Cannot load library %1: %2").arg(path, systemMessage(failure));
        return false;
    }
    m->module = module;
    m->fileName = path;
    return true;
}

bool SharedLibrary::loadFromSystemPaths(const char *)
{
    return false;
}

bool SharedLibrary::searchesSystemPaths()
{
    return false;
}

void *SharedLibrary::resolve(const char *routine)
{
    if (!m->module)
        return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(m->module, routine));
}

QString SharedLibrary::fileName() const
{
    return m->fileName;
}

QString SharedLibrary::errorString() const
{
    return m->error;
}

QStringList SharedLibrary::installationFolders(const QString &executableFolder)
{
    // Everything the program needs sits beside velorin.exe, as Windows programs keep it.
    return {executableFolder};
}

QString SharedLibrary::executableFolder()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size())
            return QFileInfo(QString::fromWCharArray(path.data(), int(length))).absolutePath();
        path.resize(path.size() * 2);
    }
}
