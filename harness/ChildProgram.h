#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// A program that a test or the bench starts and owns. It is sent SIGTERM should its starter die
// first, and it is ended (SIGTERM, then SIGKILL) and reaped when the object goes: a velorin
// whose ports both fail waits on a modal box that nobody here can close.
class ChildProgram : public QProcess {
public:
    // inChild, when given, runs in the new process just before the program replaces it, e.g. to
    // close or redirect a standard descriptor.
    ChildProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                 std::function<void()> inChild = {});
    ~ChildProgram() override;
    ChildProgram(const ChildProgram &) = delete;
    ChildProgram &operator=(const ChildProgram &) = delete;

    // What velorin is started with: this process's environment on the offscreen platform, with
    // no line log, and COM4 and COM3 mapped as given (an empty path leaves that port unset).
    static QProcessEnvironment velorinEnvironment(const QString &com4, const QString &com3);

    // Starts it and waits until it runs; false when it does not (errorString() says why).
    bool launch();
    bool running() const { return state() == QProcess::Running; }

    // The next line of its standard output, without the newline; nothing on timeout or end.
    std::optional<QByteArray> lineWithin(std::chrono::milliseconds timeout);

    // Collects standard error until it holds every one of texts; false when the time ran out or
    // the program ended first. stderrText() gives all that was collected.
    bool waitForStderr(const QStringList &texts, std::chrono::milliseconds timeout);
    QString stderrText();

    // SIGTERM, then SIGKILL if it is still there after a grace; reaped either way.
    void stop();

private:
    QString m_stderr;
};
