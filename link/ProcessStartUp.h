#pragma once

#include <QByteArray>
#include <QString>

// What the process needs put right before anything else runs, and how its lines for standard
// error are spelled; one file per system beneath: posix/ProcessStartUp.cpp and
// windows/ProcessStartUp.cpp.

// Run first in main, before anything opens a file or loads a library.
// Linux: opens /dev/null on whichever of descriptors 0, 1 and 2 is closed (a launcher may close
// them): a file opened later would get the free number, and what is meant for standard error
// would go into it, be it the serial port or the display's socket.
// Windows: the process loads libraries only from the program's folder and the system's, never
// from the current folder or PATH, and no system box stops the start for a file that cannot be
// read.
void prepareProcess();

// The bytes of one line for standard error, in the encoding the system's readers of it expect.
QByteArray standardErrorText(const QString &line);
