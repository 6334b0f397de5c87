#include "StartersConsole.h"

void reachTheStartersConsole()
{
    // The standard streams are the starter's, or /dev/null (prepareProcess).
}
