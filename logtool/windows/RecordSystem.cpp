// velorin-log record on Windows: UTF-8 paths as the library has them, %APPDATA%, %LOCALAPPDATA%
// and %PROGRAMDATA%, and an administrator's console for the machine's setting.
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

const char kNoUserSettingFolder[] = "APPDATA is not set";
const char kNoRecordFolder[] = "LOCALAPPDATA is not set";

// Only an administrator: the installer makes %PROGRAMDATA%\elexs theirs, and the library skips a
// machine's file any other user may change.
QString systemSettingRefusal(const QString &file, bool on)
{
    if (elexs_runs_as_administrator())
        return {};
    return QStringLiteral("the machine's setting %1 can only be changed from a console run as administrator: "
                          "velorin-log record %2 --system")
        .arg(file, on ? QStringLiteral("on") : QStringLiteral("off"));
}

QString systemSettingWriteAdvice(bool on)
{
    return QStringLiteral("; the machine's setting is changed from a console run as administrator: "
                          "velorin-log record %1 --system")
        .arg(on ? QStringLiteral("on") : QStringLiteral("off"));
}
