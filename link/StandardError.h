#pragma once

#include <QString>

// The program's messages on standard error, written by the library's own writer
// (elexs/stderr_line.h): one line each, at once or not at all, so that a pipe nobody reads, a
// reader that went away or a closed descriptor never holds or ends the program.

// One line on standard error; the newline is added.
void tellOnStandardError(const QString &line);

// Qt's own warnings and the program's qWarning() take the same way, formatted as Qt would.
void sendQtMessagesToStandardError();
