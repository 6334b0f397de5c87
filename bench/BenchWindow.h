#pragma once

#include "ScopedEnv.h"

#include "ElexsLibrary.h"
#include "Velorin.h"

#include <QStringList>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The window's link with a stopwatch on it: every call goes on to the real library, and for each
// CMD_ACK sent right after a read it notes how long the program took from the read's return to
// the send: the program's own work on a sample (drawing, readout), the line's and the kernel's
// time left out. It costs two clock readings a call. It also times each DELAY.
class TimedLink final : public SerialLink {
public:
    explicit TimedLink(SerialLink &real) : m_real(real) { m_workUs.reserve(1 << 14); }

    int16_t openCom(const char *mode) override { return m_real.openCom(mode); }
    void closeCom() override { m_real.closeCom(); }
    void sendByte(int16_t value) override;
    int16_t readByte() override;
    void delay(double milliseconds) override;
    void timeInit() override { m_afterRead = false; m_real.timeInit(); }

    // The work times noted since the last call, in microseconds; the record starts afresh.
    std::vector<double> takeWorkUs();
    // How long the last DELAY took, as the program saw it, in milliseconds.
    double lastDelayMs() const { return m_lastDelayMs; }

private:
    SerialLink &m_real;
    bool m_afterRead = false;
    std::chrono::steady_clock::time_point m_readReturned;
    std::vector<double> m_workUs;
    double m_lastDelayMs = 0;
};

// The real window with the real library loaded by name, started up as the program starts it, on
// the offscreen platform, with COM4 mapped to the given device.
class BenchWindow {
public:
    // com3Path should lead nowhere, so that a failed COM4 is not taken over by a real port.
    // Throws std::runtime_error with the window's own message when COM4 does not open.
    BenchWindow(const std::string &com4Path, const std::string &com3Path);
    ~BenchWindow();
    BenchWindow(const BenchWindow &) = delete;
    BenchWindow &operator=(const BenchWindow &) = delete;

    Velorin &window() { return *m_window; }
    TimedLink &link() { return m_link; }
    // Presses Start; returns when the whole Start cycle has run, as the button's handler does.
    void pressStart() { m_window->startButton()->click(); }
    void pressAuto() { m_window->autoButton()->click(); }
    // Closes the window's port beneath it, so that another client can have the device for a
    // while, and opens it again as the program opened it at start-up; the window never knows.
    // reclaimPort throws std::runtime_error when the port does not open.
    void releasePort() { m_link.closeCom(); }
    void reclaimPort();
    // Lets the window paint what the last handler drew, as the event loop does after a click.
    static void settle();

private:
    // The window opens COM4 and COM3 by these; they are put back as they were when it goes.
    ScopedEnv m_com4Variable;
    ScopedEnv m_com3Variable;
    ElexsLibrary m_library;
    TimedLink m_link{m_library};
    std::unique_ptr<Velorin> m_window;
    QStringList m_messages;
    std::string m_com4Path;
};
