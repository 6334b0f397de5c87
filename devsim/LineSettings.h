#pragma once

#include <optional>

namespace devsim {

// The frame the port was set to, as the device end of the line sees it.
struct LineSettings {
    unsigned long baud = 0; // 0: a speed this table does not know
    int dataBits = 8;
    char parity = 'N'; // 'N', 'E' or 'O'
    int stopBits = 1;
};

// What the slave of a pseudo-terminal is set to, read through its master (on Linux the master's
// termios requests act on the slave). Empty when the master is not open.
//
// Note: the Linux pseudo-terminal driver forces 8 data bits and no parity whatever the program
// asks for; only the speed and the stop bits come through as set.
std::optional<LineSettings> readLineSettings(int masterFd);

} // namespace devsim
