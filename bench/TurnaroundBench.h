#pragma once

#include "BenchWindow.h"
#include "DeviceSimulator.h"

#include <vector>

// Sample-to-acknowledgement turnarounds of the start exchange, in microseconds, over many
// exchanges, as the device sees them.
struct TurnaroundFigures {
    std::vector<double> turnaroundsUs;
    std::vector<double> exchangeSumsMs; // the 23 turnarounds of each exchange added up
    // The program only: its own work on each start sample, read's return to CMD_ACK's send.
    std::vector<double> workUs;
    int cycles = 0;       // exchanges that went into the figures
    int brokenCycles = 0; // exchanges whose bytes were not one whole start exchange
    // CPU time of the thread that ran the exchanges (the simulator has its own), per exchange.
    double cpuMsPerExchange = 0;
};

// The plain C client on the device's port (the port must be free); throws std::runtime_error
// when the port does not open.
TurnaroundFigures measureReferenceTurnaround(devsim::DeviceSimulator &device, int cycles);
// The whole program: Start pressed on the real window, which has the device's port open.
TurnaroundFigures measureProgramTurnaround(devsim::DeviceSimulator &device, BenchWindow &window,
                                           int cycles);
