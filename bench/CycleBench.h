#pragma once

#include "BenchWindow.h"
#include "CycleBreakdown.h"
#include "DeviceSimulator.h"

#include <vector>

// Whole Start cycles, press to return, with the device sending at the real line's pace.
struct CycleFigures {
    std::vector<double> cycleMs;
    std::vector<CycleBreakdown> parts; // one for each cycle in cycleMs
    std::vector<double> workUs;        // the program's own work on each start sample
    int brokenCycles = 0; // cycles whose bytes on the line were not one whole cycle
};

// Adds count cycles to figures; the device must be paced (setPaced(true)).
void runPacedCycles(devsim::DeviceSimulator &device, BenchWindow &window, int count, CycleFigures &figures);

// The line's own floor for one cycle: the 200 ms wake-up pause plus every byte of the cycle,
// both ways, at 11 bits a byte and 38400 baud.
double lineLimitMs();
// The part of that floor the simulator plays: the pause plus the device's own bytes (it does not
// hold back the program's bytes to the line's pace).
double simulatedLineFloorMs();
