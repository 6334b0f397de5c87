// What velorin-log record needs of the system, one implementation per system
// (posix/RecordSystem.cpp, windows/RecordSystem.cpp): the library's paths as text, and what is
// told where the systems differ (which variables name the folders, who may change the machine's
// setting).
#pragma once

#include <QByteArray>
#include <QString>

// A path or text of the library's (the locale's bytes on POSIX, UTF-8 on Windows) as text, and
// text as the bytes the system takes for a path or for standard output.
QString fromSystemText(const char *text);
QByteArray toSystemText(const QString &text);

// Why no folder can be named for the user's setting or for the record: the variables that are
// not set.
extern const char kNoUserSettingFolder[];
extern const char kNoRecordFolder[];

// Why this user may not change the machine's setting file, before it is tried (POSIX: only
// root may, told with the command to run); empty when it may be tried.
QString systemSettingRefusal(const QString &file, bool on);

// Added to the failure to write the machine's setting file: how it is done (Windows: from a
// console run as administrator); empty where systemSettingRefusal has told it already.
QString systemSettingWriteAdvice(bool on);
