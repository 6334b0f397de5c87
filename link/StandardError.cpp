/*
 * Encodes each line for the system and hands it to one writer, Qt's messages included once
 * sendQtMessagesToStandardError() has run.
 */
#include "StandardError.h"

#include "ProcessStartUp.h"
#include "stderr_line.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>

void tellOnStandardError(const QString &line)
{
    const QByteArray text = standardErrorText(line);
    elexs_write_stderr_line(text.constData(), std::size_t(text.size()));
}

namespace {

// After a QtFatalMsg Qt itself ends the program once this returns.
void writeQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    tellOnStandardError(qFormatLogMessage(type, context, message));
}

} // namespace

void sendQtMessagesToStandardError()
{
    qInstallMessageHandler(writeQtMessage);
}
