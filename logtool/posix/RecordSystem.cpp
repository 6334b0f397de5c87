// velorin-log record on POSIX: the locale's bytes, root for the system's setting in /etc/elexs.
#include "RecordSystem.h"

#include <unistd.h>

#include <cstdlib>

QString fromSystemText(const char *text)
{
    return QString::fromLocal8Bit(text);
}

QByteArray toSystemText(const QString &text)
{
    return text.toLocal8Bit();
}

const char kNoUserSettingFolder[] = "neither XDG_CONFIG_HOME nor HOME is set";
const char kNoRecordFolder[] = "neither XDG_STATE_HOME nor HOME is set";

// An empty result means the change may be tried; any other text is the message that refuses it.
QString systemSettingRefusal(const QString &file, bool on)
{
    // secure_getenv gives null in a set-user-ID program, so the variable has no effect there; an
    // empty value counts as not set.
    const char *standIn = secure_getenv("ELEXS_SYSTEM_DIR_FOR_TESTS");
    const bool testRoot = standIn != nullptr && *standIn != '\0';
    if (::geteuid() == 0 || testRoot)
        return {};
    // Both places are filled in one call, so a %2 within the file's name stays as it is.
    return QStringLiteral("the system's setting %1 can only be changed as root: sudo velorin-log record %2 --system")
        .arg(file, on ? QStringLiteral("on") : QStringLiteral("off"));
}

QString systemSettingWriteAdvice(bool)
{
    return {};
}
