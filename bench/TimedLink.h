#pragma once

#include "SerialLink.h"

#include <chrono>
#include <vector>

// The program's link with a stopwatch on it: every call goes on to the real library, and for
// each CMD_ACK sent right after a read it notes how long the program took from the read's
// return to the send, which is the program's own work on a sample (drawing, readout) with the
// line's and the kernel's time left out.
class TimedLink final : public SerialLink {
public:
    explicit TimedLink(SerialLink &real) : m_real(real) { m_workUs.reserve(1 << 14); }

    int16_t openCom(const char *mode) override { return m_real.openCom(mode); }
    void closeCom() override { m_real.closeCom(); }
    void sendByte(int16_t value) override;
    int16_t readByte() override;
    void delay(double milliseconds) override { m_afterRead = false; m_real.delay(milliseconds); }
    void timeInit() override { m_afterRead = false; m_real.timeInit(); }

    // The work times noted since the last call, in microseconds; the record starts afresh.
    std::vector<double> takeWorkUs();

private:
    using Clock = std::chrono::steady_clock;

    SerialLink &m_real;
    bool m_afterRead = false;
    Clock::time_point m_readReturned;
    std::vector<double> m_workUs;
};
