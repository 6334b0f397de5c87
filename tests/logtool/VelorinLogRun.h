// velorin-log run as a user runs it, for the tests of its commands: its exit code and what it
// wrote, with no display and no platform chosen for it (the plot picks its own).
#pragma once

#include "ProgramRun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

inline ProgramRun velorinLog(const QStringList &arguments, const QByteArray &input = QByteArray(),
                             const std::function<void(QProcess &)> &prepare = {})
{
    QProcess process;
    if (prepare)
        prepare(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));  // plot must choose its own
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELORIN_LOG_PATH), arguments);
    if (!process.waitForStarted(5000))
        return {};
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    return finishRun(process, 30000);
}
