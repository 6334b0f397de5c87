#include "ProcessStartUp.h"

#include <windows.h>

void prepareProcess()
{
    // Windows' own search for a library named without a path takes in the current folder and
    // PATH; from here on every load in the process (Qt's plug-ins and what they pull in as well)
    // looks only in the program's folder, the system's and a folder it is given. A GUI program
    // has no standard descriptors to put right: without a console its standard handles are
    // simply absent, and the writer of standard error's lines checks for that itself.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

QByteArray standardErrorText(const QString &line)
{
    // Paths and captions may hold any letter; UTF-8 keeps them all, as the library's own lines
    // and its line log do.
    return line.toUtf8();
}
