/*
 * Runs the program in a Wine prefix on the test's display and reports each failure as text, an
 * empty string meaning success. prepareForWindows() has to succeed on the prefix before a start(),
 * and start() has to find the window before clicks and grabs have an id to aim at. The program's
 * output goes to a temporary file rather than a pipe, so output() can be read at any moment, while
 * the program runs or after it ended. The waits poll: each takes a look, compares, and gives up
 * once its time is spent.
 */
#include "WindowsVelorin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace {

// A program's first start in a fresh prefix takes seconds; a loaded 2-core machine makes it a
// minute or more.
constexpr int kWindowMs = 180000;
// Bounds each wait for an end separately, so they add up: a program that ignores its close can
// hold the destructor for 60 s on taskkill, 60 s on the program and 60 s after the kill.
constexpr int kCloseMs = 60000;
constexpr int kLookEveryMs = 250;

} // namespace

QPair<QString, QString> waitForWindowOrMessage(const WineDesktop &desktop, int timeoutMs, const std::function<bool()> &noMore)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        const auto found = desktop.waitForWindow({windowTitle(), messageTitle()}, 1000);
        // noMore() is asked only after a look that found nothing, so a window already up counts
        // even if its starter has ended.
        if (!found.first.isEmpty() || noMore())
            return found;
    }
    return {};
}

QString prepareForWindows(WinePrefix &prefix)
{
    QString problem = prefix.create();
    // The order matters: the old server has to be gone before -p starts its successor. A failed
    // create() skips both steps, and a failed -k skips -p.
    for (const char *argument : {"-k", "-p"}) {
        if (!problem.isEmpty())
            return problem;
        QProcess server;
        server.setProcessEnvironment(prefix.environment());
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(WinePrefix::wineserver(), {QLatin1String(argument)});
        // -k returns when the server is gone; -p returns once the new one runs.
        if (!server.waitForFinished(kCloseMs))
            problem = QStringLiteral("wineserver %1 did not end within %2 s").arg(QLatin1String(argument)).arg(kCloseMs / 1000);
    }
    return problem;
}

WindowsVelorin::~WindowsVelorin()
{
    if (m_program.state() == QProcess::NotRunning)
        return;
    // A program that ended with a bad status also gives a text here; the kill then finds nothing
    // to do.
    if (!close().isEmpty()) {
        m_program.kill();
        m_program.waitForFinished(kCloseMs);
    }
}

QString WindowsVelorin::start(const QString &program, const ElexsSettings &settings)
{
    QProcessEnvironment environment = m_desktop.withDisplay(m_prefix.environment());
    // Put in after the prefix's own variables, so a setting of the same name wins.
    for (const auto &setting : settings)
        environment.insert(setting.first, setting.second);
    // The temporary file gets its name only once opened, and both the redirection below and
    // output() go by that name.
    if (!m_output.open())
        return QStringLiteral("cannot make a file for the program's output");
    m_program.setProcessEnvironment(environment);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    m_program.setStandardOutputFile(m_output.fileName());
    // QT_* variables do not reach a program under Wine: with no -platform it takes Windows' own,
    // which Wine draws on the X display.
    m_program.start(WinePrefix::wine(), {program});
    if (!m_program.waitForStarted(kWindowMs))
        return QStringLiteral("%1 does not start: %2").arg(WinePrefix::wine(), m_program.errorString());

    // Qt says so and runs on with no window: no use waiting for one.
    const auto qtFailed = [this] { return output().contains(QLatin1String("Failed to create platform window")); };
    const auto found = waitForWindowOrMessage(m_desktop, kWindowMs, [&] {
        return qtFailed() || m_program.state() == QProcess::NotRunning;
    });
    // The only place that sets the window's id; after any other outcome it stays empty. The
    // program may then still run, and the destructor ends it.
    if (found.first == windowTitle()) {
        m_window = found.second;
        return {};
    }
    if (found.first == messageTitle()) {
        const QString shot = QCoreApplication::applicationDirPath() + QStringLiteral("/failure.png");
        m_desktop.grabScreen().save(shot);
        return QStringLiteral("a message box came up instead of the window (the screen is in %1); output: %2")
            .arg(shot, output());
    }
    // Asked before the program's state, so that Qt's failure is the reason given even when the
    // program has ended as well.
    if (qtFailed())
        return QStringLiteral("Qt could not make the window; output: %1").arg(output());
    if (m_program.state() == QProcess::NotRunning)
        return QStringLiteral("the program ended (status %1) before its window came up; output: %2")
            .arg(m_program.exitCode())
            .arg(output());
    return QStringLiteral("no window within %1 s; output: %2").arg(kWindowMs / 1000).arg(output());
}

QImage WindowsVelorin::readoutsOtherThan(const QImage &before, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    QImage last;
    while (waited.elapsed() < timeoutMs) {
        const QImage now = part(grab(), place::readouts());
        // With before = A, the looks A, B, C, C return C at the fourth: B was still changing. The
        // first look never returns, as last is still null, and a failed grab in between starts the
        // row anew.
        if (!now.isNull() && now != before && now == last)
            return now;
        last = now;
        QThread::msleep(kLookEveryMs);
    }
    return {};
}

bool WindowsVelorin::waitForReadouts(const QImage &expected, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        // One matching look is enough here, as the picture sought is known.
        if (part(grab(), place::readouts()) == expected)
            return true;
        QThread::msleep(kLookEveryMs);
    }
    return false;
}

QString WindowsVelorin::close()
{
    if (m_program.state() == QProcess::NotRunning)
        return {};
    QProcess taskkill;
    // On the program's display too: a Wine program that finds no desktop makes one, and one made
    // without a display would leave every later window of the prefix without one.
    taskkill.setProcessEnvironment(m_desktop.withDisplay(m_prefix.environment()));
    taskkill.setStandardOutputFile(QProcess::nullDevice());
    taskkill.setStandardErrorFile(QProcess::nullDevice());
    taskkill.start(WinePrefix::wine(), {QStringLiteral("taskkill"), QStringLiteral("/IM"), QStringLiteral("velorin.exe")});
    taskkill.waitForFinished(kCloseMs);
    // The program's own end decides, not taskkill's result.
    if (!m_program.waitForFinished(kCloseMs))
        return QStringLiteral("the program did not end within %1 s of its window's close").arg(kCloseMs / 1000);
    if (m_program.exitStatus() != QProcess::NormalExit || m_program.exitCode() != 0)
        return QStringLiteral("the program ended with status %1; output: %2").arg(m_program.exitCode()).arg(output());
    return {};
}

QString WindowsVelorin::output() const
{
    // A handle of its own reads from the start each time and leaves m_output's position alone.
    QFile file(m_output.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Keeps the last 2000 characters, where the reason for an end is likeliest to be.
    return QString::fromLocal8Bit(file.readAll()).trimmed().right(2000);
}
