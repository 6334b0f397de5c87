// velorin-log.exe's start: a console program whose files and pipes get the Linux program's bytes.
#include "CommandStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>

namespace {

// The code page found at the start, or 0 when there is nothing to put back.
UINT g_consoleCodePage = 0;

void restoreConsoleCodePage()
{
    if (g_consoleCodePage != 0)
        SetConsoleOutputCP(g_consoleCodePage);
}

// The console's default handler ends the process without running the atexit functions, so the code
// page is restored here. FALSE passes the event on to that handler.
BOOL WINAPI restoreOnInterrupt(DWORD)
{
    restoreConsoleCodePage();
    return FALSE;
}

bool isConsole(int fd)
{
    // GetConsoleMode succeeds only for a console's handle; the mode itself is not used.
    DWORD mode;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

} // namespace

std::vector<std::string> commandArguments(int argc, char **argv)
{
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // When the split fails or its count differs from argc, main's own arguments are used as they
    // are.
    if (wide == nullptr || count != argc) {
        if (wide != nullptr)
            LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        // The length -1 makes the size include the closing NUL: "é" gives 3, and the resize below
        // leaves its 2 bytes.
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(size > 0 ? std::size_t(size) : 1, '\0');
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr, nullptr);
        // An argument that cannot be converted becomes an empty string, so those after it keep
        // their positions.
        argument.resize(argument.size() - 1);
        arguments.push_back(argument);
    }
    LocalFree(wide);
    return arguments;
}

void prepareStandardStreams()
{
    // A console takes its own line ends (text mode: CR LF); everything else the Linux bytes.
    bool console = false;
    for (int fd : {0, 1, 2}) {
        if (isConsole(fd))
            console = true;
        else
            _setmode(fd, _O_BINARY);
    }
    // The code page belongs to the console and outlives this program, so it is changed only if
    // needed and noted first, for the shell to get it back.
    if (console && GetConsoleOutputCP() != CP_UTF8) {
        g_consoleCodePage = GetConsoleOutputCP();
        if (SetConsoleOutputCP(CP_UTF8)) {
            std::atexit(restoreConsoleCodePage);
            SetConsoleCtrlHandler(restoreOnInterrupt, TRUE);
        } else {
            // Nothing was changed, so nothing may be restored.
            g_consoleCodePage = 0;
        }
    }
}

// Needs the QGuiApplication to exist already. If the font file is missing or unreadable, the
// application's font stays as it was.
void prepareFacesForPainting()
{
    const QString face = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts/DejaVuSans.ttf"));
    const int added = QFontDatabase::addApplicationFont(face);
    if (added < 0)
        return;
    const QStringList families = QFontDatabase::applicationFontFamilies(added);
    if (families.isEmpty())
        return;
    // Only the family: the size stays the platform's, as on Linux.
    QFont font = QGuiApplication::font();
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

// Windows has no SIGPIPE: a write to a pipe whose reader has gone fails by itself.
void letGoneReadersFailWrites()
{
}
