// Where velorin's answers to its command line go, one implementation per system
// (posix/StartersConsole.cpp, windows/StartersConsole.cpp).
#pragma once

// Before the help, the version or a usage error is written. Linux: the standard streams are
// there already. Windows: velorin.exe is a GUI program, which has no console of its own; the
// handles it was started with (a pipe, a file: velorin.exe --version > version.txt) are used as
// they are, and where it was given none, the console of the program that started it, if any
// (a Command Prompt), gets the text. Started from Explorer, the text goes nowhere: a box would
// hold a scripted call.
void reachTheStartersConsole();
