#include "WinePrefix.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// A fresh prefix takes some 5 s on an idle machine; a loaded 2-core one takes several times that.
constexpr int kBootTimeoutMs = 180000;
constexpr int kServerTimeoutMs = 30000;
constexpr int kServerLingersS = 60;

// Runs a Wine tool under the prefix to its end; empty when it ended well, else why not.
QString runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                int timeoutMs)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    // wineserver -k may print a dump of the server's state; nobody reads it.
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    tool.start(program, arguments);
    if (!tool.waitForStarted(kServerTimeoutMs))
        return QStringLiteral("%1 does not start: %2").arg(program, tool.errorString());
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(kServerTimeoutMs);
        return QStringLiteral("%1 %2 did not end within %3 s").arg(program, arguments.join(QLatin1Char(' '))).arg(timeoutMs / 1000);
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QStringLiteral("%1 %2 failed (status %3): %4")
            .arg(program, arguments.join(QLatin1Char(' ')))
            .arg(tool.exitCode())
            .arg(QString::fromLocal8Bit(tool.readAllStandardError()).trimmed().right(2000));
    return {};
}

// The one folder under drive_c/users that is the user's own (the other is Public).
QString userProfile(const QString &prefix)
{
    const QDir users(prefix + QStringLiteral("/drive_c/users"));
    for (const QString &name : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name != QLatin1String("Public"))
            return users.filePath(name);
    }
    return users.filePath(qEnvironmentVariable("USER", QStringLiteral("root")));
}

} // namespace

WinePrefix::WinePrefix() : m_folder(QDir::tempPath() + QStringLiteral("/velorin-wine-XXXXXX")) {}

WinePrefix::~WinePrefix()
{
    end();
}

void WinePrefix::end()
{
    if (!m_created)
        return;
    m_created = false;
    runTool(wineserver(), {QStringLiteral("-k")}, environment(), kServerTimeoutMs);
}

QString WinePrefix::wine()
{
    const QString debians = QStringLiteral("/usr/lib/wine/wine64");
    if (QFileInfo(debians).isExecutable())
        return debians;
    return QStandardPaths::findExecutable(QStringLiteral("wine64"));
}

QString WinePrefix::wineserver()
{
    const QString beside = QFileInfo(wine()).canonicalPath() + QStringLiteral("/wineserver");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("wineserver"));
}

QString WinePrefix::create()
{
    if (!m_folder.isValid())
        return QStringLiteral("cannot make a folder for the Wine prefix: %1").arg(m_folder.errorString());
    if (wine().isEmpty() || wineserver().isEmpty())
        return QStringLiteral("Wine is not installed (wine64 and wineserver): scripts/setup.sh --windows installs it");
    m_created = true;
    // The server stays for a while after the last program, instead of the 3 s it would, so that
    // the programs of one test meet the same server and none pays for starting one; bounded, so
    // that a test killed before its end() leaves no server behind for long.
    QString problem = runTool(wineserver(), {QStringLiteral("-p%1").arg(kServerLingersS)}, environment(), kServerTimeoutMs);
    if (problem.isEmpty())
        problem = runTool(wine(), {QStringLiteral("wineboot"), QStringLiteral("-i")}, environment(), kBootTimeoutMs);
    if (problem.isEmpty() && !QFileInfo(path() + QStringLiteral("/drive_c")).isDir())
        problem = QStringLiteral("wineboot made no drive_c in %1").arg(path());
    return problem;
}

QString WinePrefix::dosDevice(const QString &name) const
{
    return path() + QStringLiteral("/dosdevices/") + name.toLower();
}

QString WinePrefix::onDriveC(const QString &relative) const
{
    return path() + QStringLiteral("/drive_c/") + relative;
}

QString WinePrefix::windowsPathOnC(const QString &relative)
{
    return QStringLiteral("C:\\") + QString(relative).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString WinePrefix::appData() const
{
    return userProfile(path()) + QStringLiteral("/AppData/Roaming");
}

QString WinePrefix::programData() const
{
    return onDriveC(QStringLiteral("ProgramData"));
}

QProcessEnvironment WinePrefix::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("ELEXS_")))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("WINEPREFIX"), path());
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // No Mono or Gecko: nothing here needs them, and a fresh prefix would ask to fetch them.
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    // Console programs only; no window may open on a desktop the test runs on.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}
