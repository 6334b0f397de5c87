/*
 * Finds the free room by climbing from the folder to its nearest existing parent, then judges or
 * words a byte count as polling minutes.
 */
#include "RecordRoom.h"
#include "RecordSystem.h"

#include "files.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdint>

int recordRoom(const QString &folder, quint64 *bytes)
{
    for (QString at = folder;;) {
        std::uint64_t room = 0;
        const int failure = elexs_free_room(toSystemText(at).constData(), &room);
        if (failure == 0) {
            *bytes = room;
            return 0;
        }
        const QString above = QFileInfo(at).path();
        // Only a missing folder sends the search upwards; a root or "." is its own parent, which
        // ends the loop. *bytes stays unset on failure.
        if (failure != ENOENT || above == at)
            return failure;
        at = above;
    }
}

bool recordRoomIsShort(quint64 bytes)
{
    return bytes < kRecordFewMinutes * kRecordBytesAMinute;
}

QString pollingTimeInWords(quint64 bytes)
{
    const quint64 minutes = bytes / kRecordBytesAMinute;
    if (minutes < 1)
        return QStringLiteral("less than a minute");
    if (minutes < 2)
        return QStringLiteral("about a minute");
    if (minutes < 120)
        return QStringLiteral("some %1 minutes").arg(minutes);
    // Rounds to the nearest hour: 150 minutes give (150 + 30) / 60 = 3.
    if (minutes < 48 * 60)
        return QStringLiteral("some %1 hours").arg((minutes + 30) / 60);
    return QStringLiteral("some %1 days").arg((minutes + 12 * 60) / (24 * 60));
}
