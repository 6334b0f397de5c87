#pragma once

#include "ElexsLibrary.h"
#include "Velorin.h"

#include <QStringList>

#include <memory>
#include <string>

// The real window with the real library loaded by name, started as the program starts it (load,
// then show) on the offscreen platform, with COM4 mapped to the given device.
class BenchWindow {
public:
    // com3Path should lead nowhere, so that a failed COM4 is not taken over by a real port.
    // Throws std::runtime_error with the window's own message when COM4 does not open.
    BenchWindow(const std::string &com4Path, const std::string &com3Path);
    ~BenchWindow();
    BenchWindow(const BenchWindow &) = delete;
    BenchWindow &operator=(const BenchWindow &) = delete;

    Velorin &window() { return *m_window; }
    // Presses Start; returns when the whole Start cycle has run, as the button's handler does.
    void pressStart();
    void pressAuto();
    // Lets the window paint what the last handler drew, as the event loop does after a click.
    void settle();

private:
    ElexsLibrary m_link;
    std::unique_ptr<Velorin> m_window;
    QStringList m_messages;
};
