// Text from a log as a terminal or a spreadsheet may be given it. The library writes printable
// ASCII only, every other byte as \xNN; a line written by something else (a crafted or broken
// log) can carry raw control bytes, ESC and CSI above all, that would drive the terminal.
#pragma once

#include <string>
#include <string_view>

// text with every byte outside printable ASCII written as the library writes it, \xNN (ESC as
// \x1b); text the library wrote comes back unchanged.
std::string printable(std::string_view text);
