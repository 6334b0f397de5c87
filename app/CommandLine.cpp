#include "CommandLine.h"

#include "StartersConsole.h"
#include "VelorinVersion.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: velorin [Qt's options]\n"
    "       velorin --help | --version\n"
    "Opens the window that runs the measuring and control device of a seeding machine over its\n"
    "serial line: COM4, or COM3 when COM4 cannot be opened (velorin-ports names their devices).\n"
    "\n"
    "  -h, --help          this help\n"
    "  --version           the version of velorin\n"
    "Qt's own options pass to the window, among them -platform NAME (offscreen: no screen),\n"
    "-style NAME, -geometry WxH+X+Y, -reverse.\n"
    "See velorin(1).\n";

// The options Qt's application objects take out of the command line before the program sees
// it (QGuiApplication's, its X11 platform's and QApplication's, as Qt 6.4 takes them), with a
// value after them or in "-style=fusion", or without one. Any of them may start with -- too.
const char *const kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "title", "qwindowicon", "icon", "session", "display", "name", "visual",
    "style", "stylesheet", "qmljsdebugger",
};
const char *const kQtFlags[] = {
    "reverse", "widgetcount", "testability", "nograb", "dograb", "qdevel", "qdebug",
};

// The argument as typed that named the unknown option name ("--bogus=1" for "bogus").
QString typedOption(const QStringList &arguments, const QString &name)
{
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        const QString spelled = argument.section(QLatin1Char('='), 0, 0);
        QString bare = spelled;
        while (bare.startsWith(QLatin1Char('-')))
            bare.remove(0, 1);
        if (bare == name)
            return spelled;
    }
    return name;
}

// 0 once the answer is out; 1, told, when standard output took it not (/dev/full).
int written()
{
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return 0;
    std::fprintf(stderr, "velorin: cannot write to standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

} // namespace

std::optional<int> answerCommandLine(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // Qt's options are single words after one dash: -platform, not -p -l -a ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    for (const char *name : kQtOptionsWithValue)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char *name : kQtFlags)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    if (!parser.parse(arguments)) {
        reachTheStartersConsole();
        const QStringList unknown = parser.unknownOptionNames();
        const QString problem = unknown.isEmpty()
            ? parser.errorText()
            : QStringLiteral("unknown option %1").arg(typedOption(arguments.mid(1), unknown.front()));
        std::fprintf(stderr, "velorin: %s\n%s", problem.toLocal8Bit().constData(), kUsage);
        std::fflush(stderr);
        return 2;
    }
    if (parser.isSet(help)) {
        reachTheStartersConsole();
        std::fputs(kUsage, stdout);
        return written();
    }
    if (parser.isSet(version)) {
        reachTheStartersConsole();
        std::fputs("velorin " VELORIN_VERSION "\n", stdout);
        return written();
    }
    return std::nullopt;
}
