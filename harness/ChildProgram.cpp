/*
 * Runs a QProcess for callers that block instead of using an event loop: starting, reading a line
 * and waiting for standard error each have a time limit. The constructor only stores the settings
 * and the step that runs in the child before exec; launch() starts the process. Standard error
 * gathers in m_stderr through stderrText(), which waitForStderr() calls on each round, so text
 * found once can be read again later.
 */
#include "ChildProgram.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartTimeoutMs = 10000;
constexpr int kGraceMs = 3000;
constexpr int kReapTimeoutMs = 10000;

// Never negative, because Qt's wait functions take -1 as no limit at all. Less than a full
// millisecond left counts as 0, which the callers treat as time up.
int msUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

} // namespace

ChildProgram::ChildProgram(const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &environment, std::function<void()> inChild)
{
    setProgram(program);
    setArguments(arguments);
    setProcessEnvironment(environment);
    // getpid() runs here in the starter and its result is compared in the child, where getppid()
    // gives another process once the starter is gone.
    setChildProcessModifier([parent = ::getpid(), inChild = std::move(inChild)] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The starter may have gone before the line above took effect.
        if (::getppid() != parent)
            ::_exit(127);
        if (inChild)
            inChild();
    });
}

ChildProgram::~ChildProgram()
{
    // QProcess's own destructor kills at once; stopping first gives the program its grace after
    // SIGTERM.
    stop();
}

QProcessEnvironment ChildProgram::velorinEnvironment(const QString &com4, const QString &com3)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("ELEXS_TRACE"));
    environment.remove(QStringLiteral("ELEXS_COM4"));
    environment.remove(QStringLiteral("ELEXS_COM3"));
    if (!com4.isEmpty())
        environment.insert(QStringLiteral("ELEXS_COM4"), com4);
    if (!com3.isEmpty())
        environment.insert(QStringLiteral("ELEXS_COM3"), com3);
    return environment;
}

bool ChildProgram::launch()
{
    start();
    return waitForStarted(kStartTimeoutMs);
}

std::optional<QByteArray> ChildProgram::lineWithin(std::chrono::milliseconds timeout)
{
    // One deadline for the whole wait, so output that trickles in without a newline does not
    // extend it. A line already buffered is returned even with a timeout of 0.
    const auto deadline = Clock::now() + timeout;
    while (!canReadLine()) {
        const int left = msUntil(deadline);
        if (left == 0 || !waitForReadyRead(left))
            return std::nullopt;
    }
    return readLine().trimmed();
}

bool ChildProgram::waitForStderr(const QStringList &texts, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const QString collected = stderrText();
        bool all = true;
        for (const QString &text : texts)
            all = all && collected.contains(text);
        if (all)
            return true;
        // Tested after the collecting above, so what a program wrote just before its end is still
        // searched before giving up.
        if (msUntil(deadline) == 0 || state() == QProcess::NotRunning)
            return false;
        // Waits on standard output, but takes in standard error as it comes meanwhile.
        waitForReadyRead(100);
    }
}

QString ChildProgram::stderrText()
{
    m_stderr += QString::fromLocal8Bit(readAllStandardError());
    return m_stderr;
}

void ChildProgram::stop()
{
    if (state() == QProcess::NotRunning)
        return;
    terminate();
    if (!waitForFinished(kGraceMs)) {
        kill();
        waitForFinished(kReapTimeoutMs);
    }
}
