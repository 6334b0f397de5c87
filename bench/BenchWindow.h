#pragma once

#include "ElexsLibrary.h"
#include "TimedLink.h"
#include "Velorin.h"

#include <QStringList>

#include <memory>
#include <string>

// The real window with the real library loaded by name, started as the program starts it (load,
// then show) on the offscreen platform, with COM4 mapped to the given device. The window's calls
// into the library pass a stopwatch (TimedLink) that costs two clock readings a call.
class BenchWindow {
public:
    // com3Path should lead nowhere, so that a failed COM4 is not taken over by a real port.
    // Throws std::runtime_error with the window's own message when COM4 does not open.
    BenchWindow(const std::string &com4Path, const std::string &com3Path);
    ~BenchWindow();
    BenchWindow(const BenchWindow &) = delete;
    BenchWindow &operator=(const BenchWindow &) = delete;

    Velorin &window() { return *m_window; }
    // The link the window talks through: the real library, timed.
    TimedLink &link() { return m_link; }
    // Presses Start; returns when the whole Start cycle has run, as the button's handler does.
    void pressStart();
    void pressAuto();
    // Closes the window's port beneath it, so that another client can have the device for a
    // while, and opens it again as the program opened it at start-up; the window never knows.
    // reclaimPort throws std::runtime_error when the port does not open.
    void releasePort();
    void reclaimPort();
    // Lets the window paint what the last handler drew, as the event loop does after a click.
    void settle();

private:
    ElexsLibrary m_library;
    TimedLink m_link{m_library};
    std::unique_ptr<Velorin> m_window;
    QStringList m_messages;
    std::string m_com4Path;
};
