/*
 * Talks to a child process by turns: a command goes out as one line on its standard input, then
 * one line of its output is awaited and split at spaces into a name, a time and integers. launch()
 * comes first, since run() refuses while no process is running. Both leave the reason for a
 * failure in m_problem, and problem() adds what the child has written to standard error.
 */
#include "CallsProgram.h"

using namespace std::chrono_literals;

CallsProgram::CallsProgram(const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &environment)
    : m_child(program, arguments, environment)
{
}

bool CallsProgram::launch()
{
    if (m_child.launch())
        return true;
    m_problem = QStringLiteral("%1 does not start: %2").arg(m_child.program(), m_child.errorString());
    return false;
}

std::optional<CallsProgram::Result> CallsProgram::run(const QString &command, std::chrono::milliseconds timeout)
{
    if (!m_child.running()) {
        m_problem = QStringLiteral("elexs-calls is not running (exit status %1)").arg(m_child.exitCode());
        return std::nullopt;
    }
    m_child.write(command.toUtf8() + '\n');
    const std::optional<QByteArray> line = m_child.lineWithin(timeout);
    if (!line) {
        m_problem = m_child.running()
            ? QStringLiteral("no answer to \"%1\" within %2 s").arg(command).arg(timeout.count() / 1000.0)
            : QStringLiteral("elexs-calls ended at \"%1\" (exit status %2)").arg(command).arg(m_child.exitCode());
        return std::nullopt;
    }
    const QStringList words = QString::fromUtf8(*line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool timed = false;
    Result result;
    if (words.size() >= 2) {
        result.command = words[0];
        result.ms = words[1].toDouble(&timed);
    }
    // An answer of one word, or one whose second word is no number, leaves timed false; "error 5"
    // has a number there and is caught by its first word.
    if (!timed || result.command == QLatin1String("error")) {
        m_problem = QStringLiteral("\"%1\" gave \"%2\"").arg(command, QString::fromUtf8(*line));
        return std::nullopt;
    }
    for (int i = 2; i < words.size(); ++i)
        result.values.append(words[i].toInt());
    return result;
}

bool CallsProgram::quit()
{
    if (!m_child.running())
        return m_child.exitStatus() == QProcess::NormalExit && m_child.exitCode() == 0;
    // Qt closes the channel only after the pending bytes are written, so the child still reads
    // "quit" before it meets the end of its input.
    m_child.write("quit\n");
    m_child.closeWriteChannel();
    if (!m_child.waitForFinished(30000)) {
        m_problem = QStringLiteral("elexs-calls did not end within 30 s of quit");
        m_child.stop();
        return false;
    }
    return m_child.exitStatus() == QProcess::NormalExit && m_child.exitCode() == 0;
}

QString CallsProgram::problem()
{
    const QString errors = m_child.stderrText().trimmed();
    return errors.isEmpty() ? m_problem : m_problem + QStringLiteral("; its standard error: ") + errors;
}
