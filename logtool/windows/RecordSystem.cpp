// velorin-log record on Windows: UTF-8 paths as the library has them, %APPDATA%, %LOCALAPPDATA%
// and %PROGRAMDATA%, and an administrator's console for the machine's setting.
#include "RecordSystem.h"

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

// Windows' own permissions tell: whoever may write %PROGRAMDATA%\elexs\record may change it.
QString systemSettingRefusal(const QString &, bool)
{
    return {};
}

QString systemSettingWriteAdvice(bool on)
{
    return QStringLiteral("; the machine's setting is changed from a console run as administrator: "
                          "velorin-log record %1 --system")
        .arg(on ? QStringLiteral("on") : QStringLiteral("off"));
}
