#pragma once

#include <cstdint>

// The six routines of the serial-link library, as the program calls them. The library keeps the
// open port itself, so no call takes a handle. The real implementation loads the library by name
// (ElexsLibrary); tests put a recording fake in its place.
class SerialLink {
public:
    virtual ~SerialLink() = default;

    // 0: no port was opened; any other value: the port is open.
    virtual int16_t openCom(const char *mode) = 0;
    virtual void closeCom() = 0;
    virtual void sendByte(int16_t value) = 0;
    // The next byte from the device as 0..255, or -1 when none came in time.
    virtual int16_t readByte() = 0;
    virtual void delay(double milliseconds) = 0;
    virtual void timeInit() = 0;
};
