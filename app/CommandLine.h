// velorin's own command line, read before Qt is given it: --help and --version answer, and an
// option that neither velorin nor Qt knows is refused, with no window system needed (over ssh,
// from a script, with no display). Qt's own options are left for QApplication.
#pragma once

#include <optional>

// nullopt: the window is to open, with argv as it was. Otherwise the exit status, with what was
// asked written: 0 after the help or the version on standard output, 1 when that could not be
// written, 2 after a usage error on standard error.
std::optional<int> answerCommandLine(int argc, char **argv);
