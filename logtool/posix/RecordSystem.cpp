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

bool maySystemSettingBeChanged()
{
    const char *standIn = secure_getenv("ELEXS_SYSTEM_DIR_FOR_TESTS");
    const bool testRoot = standIn != nullptr && *standIn != '\0';
    return ::geteuid() == 0 || testRoot;
}
