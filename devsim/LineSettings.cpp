#include "LineSettings.h"

#include <termios.h>

namespace devsim {

namespace {

// Its own table, not the serial-link library's: the device end is what tests check the library's
// speeds against, so it must not share the library's mistakes.
unsigned long baudOf(speed_t speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
    }
}

} // namespace

std::optional<LineSettings> readLineSettings(int masterFd)
{
    termios t{};
    if (masterFd < 0 || ::tcgetattr(masterFd, &t) != 0)
        return std::nullopt;
    LineSettings line;
    line.baud = baudOf(::cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    default: line.dataBits = 8; break;
    }
    line.parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
    line.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return line;
}

} // namespace devsim
