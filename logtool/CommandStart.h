// What a system needs before velorin-log's commands run, one implementation per system
// (posix/CommandStart.cpp, windows/CommandStart.cpp).
#pragma once

#include <string>
#include <vector>

// The command line as the commands take it, the program's name first: argv on POSIX; on Windows
// the wide command line made UTF-8, so that any file name reaches the commands whole (argv has
// only what the ANSI code page can spell).
std::vector<std::string> commandArguments(int argc, char **argv);

// The standard streams readied for the commands' bytes. On Windows a file or a pipe gets the
// bytes as on Linux (binary: LF line ends, UTF-8), and a console shows the UTF-8 text (its code
// page is UTF-8 while the command runs, and set back after).
void prepareStandardStreams();

// Once the application object is there, before painting: on Windows the face shipped in the
// program's fonts folder, since the off-screen platform has no other (Linux has the system's).
void prepareFacesForPainting();

// A reader that has gone (| head) makes the writes fail with EPIPE rather than end the command by
// a signal (POSIX's SIGPIPE; Windows has none and fails the write).
void letGoneReadersFailWrites();
