#pragma once

#include "CapturedStderr.h"
#include "ScopedEnv.h"
#include "elexs.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// The next count bytes from the open port, -1 for each that did not come.
inline QList<int> readBytes(int count)
{
    QList<int> values;
    for (int i = 0; i < count; ++i)
        values.append(READBYTE());
    return values;
}

// Descriptors this process has open right now.
inline int openDescriptorCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}

// A program built beside the test (in the same bin/ folder).
inline QString siblingProgram(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}
