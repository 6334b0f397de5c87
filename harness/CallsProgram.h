#pragma once

#include "ChildProgram.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// elexs-calls (tests/windows/cross/elexs_calls.c) run as a process of its own and driven one
// command at a time through its standard input: the Windows build under Wine, or the Linux
// build, so that the tests and the bench make the same calls on both libraries.
class CallsProgram {
public:
    // What one command printed: "cycle 412.310 251 252 ..." is cycle, 412.31 ms, the values.
    struct Result {
        QString command;
        double ms = 0;
        QList<int> values;
    };

    // The Linux build (program, no arguments), or the Windows one under Wine (WinePrefix::wine()
    // with the .exe as its argument and the prefix's environment); environment as the program is
    // to see it, ELEXS_* variables included.
    CallsProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);

    // Starts it; false when it does not start (problem() says why).
    bool launch();
    // Runs one command and gives what it printed; nothing when it printed an error, ended, or
    // did not answer in time (problem() says which). The time is generous: under Wine on a
    // loaded machine a program's first call can take seconds.
    std::optional<Result> run(const QString &command, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Ends it with "quit" and waits for its end (CLOSECOM is the caller's to send).
    bool quit();
    // What went wrong last, with its standard error so far.
    QString problem();

private:
    ChildProgram m_child;
    QString m_problem;
};
