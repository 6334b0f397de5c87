#include "WineDesktop.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Xvfb takes a moment to start, and much longer on a loaded machine.
constexpr int kServerStartMs = 60000;
// A click or a look at the screen takes milliseconds; a loaded machine can make it seconds.
constexpr int kToolMs = 30000;

} // namespace

WineDesktop::~WineDesktop()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(kToolMs)) {
            m_server.kill();
            m_server.waitForFinished(kToolMs);
        }
    }
}

QString WineDesktop::start()
{
    // -displayfd 1: Xvfb takes the first free display number and writes it on its standard
    // output once it accepts clients, so nothing races another server for a number.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.setStandardErrorFile(QProcess::nullDevice());
    // The server ends with the test, also when CTest kills a test that ran past its limit.
    m_server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                           QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted(kServerStartMs))
        return QStringLiteral("Xvfb does not start (%1): scripts/setup.sh installs it").arg(m_server.errorString());
    QByteArray number;
    QElapsedTimer waited;
    waited.start();
    while (!number.contains('\n') && waited.elapsed() < kServerStartMs) {
        if (!m_server.waitForReadyRead(1000) && m_server.state() == QProcess::NotRunning)
            return QStringLiteral("Xvfb ended before it gave its display (status %1)").arg(m_server.exitCode());
        number += m_server.readAllStandardOutput();
    }
    if (!number.contains('\n'))
        return QStringLiteral("Xvfb gave no display number within %1 s").arg(kServerStartMs / 1000);
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return {};
}

QProcessEnvironment WineDesktop::withDisplay(QProcessEnvironment environment) const
{
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

bool WineDesktop::runTool(const QString &program, const QStringList &arguments, QByteArray *output) const
{
    QProcess tool;
    tool.setProcessEnvironment(withDisplay(QProcessEnvironment::systemEnvironment()));
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(program, arguments);
    if (!tool.waitForStarted(kToolMs))
        return false;
    QByteArray read;
    QElapsedTimer waited;
    waited.start();
    // Read as it comes: a screenshot is larger than the pipe holds.
    while (tool.state() != QProcess::NotRunning && waited.elapsed() < kToolMs) {
        tool.waitForReadyRead(200);
        read += tool.readAllStandardOutput();
    }
    if (tool.state() != QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished(kToolMs);
        return false;
    }
    read += tool.readAllStandardOutput();
    if (output)
        *output = read;
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QStringList WineDesktop::windowsTitled(const QString &title) const
{
    QByteArray found;
    // xdotool's name is a regular expression; the titles here have no special characters. Only
    // windows on the screen count: Wine keeps hidden ones of its own.
    if (!runTool(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')}, &found))
        return {};
    return QString::fromLatin1(found).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QPair<QString, QString> WineDesktop::waitForWindow(const QStringList &titles, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    do {
        for (const QString &title : titles) {
            const QStringList found = windowsTitled(title);
            if (!found.isEmpty())
                return {title, found.first()};
        }
        QThread::msleep(200);
    } while (waited.elapsed() < timeoutMs);
    return {};
}

QRect WineDesktop::geometry(const QString &window) const
{
    QByteArray shell;
    if (!runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, &shell))
        return {};
    int x = 0, y = 0, width = 0, height = 0;
    for (const QByteArray &line : shell.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const int value = line.mid(equals + 1).toInt();
        if (key == "X") x = value;
        else if (key == "Y") y = value;
        else if (key == "WIDTH") width = value;
        else if (key == "HEIGHT") height = value;
    }
    return QRect(x, y, width, height);
}

bool WineDesktop::click(const QString &window, const QPoint &at) const
{
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool WineDesktop::press(const QString &window, const QString &key) const
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), window, key});
}

QImage WineDesktop::grab(const QString &window) const
{
    QByteArray png;
    if (!runTool(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")}, &png))
        return {};
    return QImage::fromData(png, "PNG");
}

QImage WineDesktop::grabScreen() const
{
    return grab(QStringLiteral("root"));
}
