#pragma once

#include <QDir>
#include <QString>

// Descriptors this process has open right now; a count that grows over many opens is a leak.
inline int openDescriptorCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}
