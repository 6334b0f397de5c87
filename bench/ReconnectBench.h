#pragma once

#include "BenchWindow.h"
#include "DeviceSimulator.h"

#include <vector>

// The device pulled and plugged in again behind the same link while Auto polls: how long from
// its return to its first answer, which the program got with no click.
struct ReconnectFigures {
    std::vector<double> backMs;
    int neverBack = 0; // replugs after which no answer came within 5 s
};

// Presses Auto on the window, then pulls the plug count times; the window's port must be open.
void measureReconnects(devsim::DeviceSimulator &device, BenchWindow &window, int count,
                       ReconnectFigures &figures);
