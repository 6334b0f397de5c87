/*
 * Attaches to the parent process's console when standard output or error has no handle, and
 * reopens only the missing stream there, so a redirected one keeps its target.
 */
#include "StartersConsole.h"

#include <windows.h>

#include <cstdio>

namespace {

bool handed(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

void reachTheStartersConsole()
{
    const bool output = handed(STD_OUTPUT_HANDLE);
    const bool error = handed(STD_ERROR_HANDLE);
    if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!output)
        std::freopen("CONOUT$", "w", stdout);
    if (!error)
        std::freopen("CONOUT$", "w", stderr);
}
