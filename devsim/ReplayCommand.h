#pragma once

#include "CommandLine.h"

#include <string>

namespace devsim {

// velorin-devsim --replay: checks the log (--check) or serves its recorded device until a
// signal ends it, or the log does with --exit-at-end. Gives the exit status.
int runReplay(const Options &options, const std::string &program);

} // namespace devsim
