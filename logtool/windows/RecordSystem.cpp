// velorin-log record on Windows: UTF-8 paths as the library has them, and an administrator's
// console for the machine's setting in %PROGRAMDATA%.
#include "RecordSystem.h"

#include "machine_trust.h"

QString fromSystemText(const char *text)
{
    return QString::fromUtf8(text);
}

QByteArray toSystemText(const QString &text)
{
    return text.toUtf8();
}

// Only an administrator: the installer makes %PROGRAMDATA%\elexs theirs, and the library skips a
// machine's file any other user may change.
bool maySystemSettingBeChanged()
{
    return elexs_runs_as_administrator();
}
