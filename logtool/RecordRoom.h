// How much room the record's file system has left, and whether that is too little: one rule for
// velorin-log record on every system, over the library's look at the file system (files.h).
#pragma once

#include <QString>
#include <QtGlobal>

// What a minute of Auto polling writes into the record: a Start cycle every half second, some
// 1.9 KB of lines each, about 220 KiB; 1 GiB, the default limit, holds some 80 hours.
constexpr quint64 kRecordBytesAMinute = (quint64(1) << 30) / (80 * 60);

// Room for fewer minutes of Auto polling than this is too little: the record would lose lines
// before anyone has looked at it again.
constexpr quint64 kRecordFewMinutes = 5;

// The room this user may still fill on the file system that holds folder, or, while the library
// has not made the folder yet, the one it would be made in. 0 and *bytes, or the errno value.
int recordRoom(const QString &folder, quint64 *bytes);

// Whether bytes of room hold fewer than kRecordFewMinutes of Auto polling.
bool recordRoomIsShort(quint64 bytes);

// How long Auto polling takes to fill bytes, in round words: "some 4 minutes".
QString pollingTimeInWords(quint64 bytes);
