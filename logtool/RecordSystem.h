// What velorin-log record needs of the system, one implementation per system
// (posix/RecordSystem.cpp, windows/RecordSystem.cpp): the library's paths as text, and who may
// change the machine's setting. What is told where the systems differ is the library's table of
// sentences (system_words.h).
#pragma once

#include <QByteArray>
#include <QString>

// A path or text of the library's (the locale's bytes on POSIX, UTF-8 on Windows) as text, and
// text as the bytes the system takes for a path or for standard output.
QString fromSystemText(const char *text);
QByteArray toSystemText(const QString &text);

// Whether this user may try to change the machine's setting file (POSIX: root, or the tests'
// stand-in folder; Windows: an administrator).
bool maySystemSettingBeChanged();
