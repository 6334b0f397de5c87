#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What a program run to its end gave: its exit code, and its standard output and error as text.
// A program that crashed, did not start, or did not end in time gives -1 and no text.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to timeoutMs for the end of the program process runs, and gives what it gave; one
// still running then is killed and reaped, so that no test leaves it behind.
inline ProgramRun finishRun(QProcess &process, int timeoutMs)
{
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Starts program with arguments in process, which the caller has set up as the program is to
// find things (environment, files, what runs in the child first), and waits for its end as
// finishRun does.
inline ProgramRun runToEnd(QProcess &process, const QString &program, const QStringList &arguments, int timeoutMs)
{
    process.start(program, arguments);
    return finishRun(process, timeoutMs);
}
