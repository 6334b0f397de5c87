#pragma once

#include "BenchPlace.h"

#include <vector>

// Start-up times and peak memory, from fresh processes against a simulated device on COM4.
struct StartupFigures {
    std::vector<double> velorinPortOpenMs; // velorin launched to the device seeing its port open
    std::vector<double> probeExposedMs;    // the probe launched to its window's first expose
    std::vector<double> probeLoadedMs;     // the probe launched to the end of its load handling
    long velorinPeakKb = 0;                // VmHWM of velorin, running with its window shown
};

// Throws std::runtime_error when a program does not start or never opens the port.
StartupFigures measureStartup(const BenchPlace &place, int runs);
