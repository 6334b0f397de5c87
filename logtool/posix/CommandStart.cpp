/*
 * Hands on the arguments' bytes unchanged and turns SIGPIPE into a failed write (EPIPE).
 */
#include "CommandStart.h"

#include <csignal>

std::vector<std::string> commandArguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void prepareStandardStreams()
{
}

void prepareFacesForPainting()
{
}

void letGoneReadersFailWrites()
{
    std::signal(SIGPIPE, SIG_IGN);
}
