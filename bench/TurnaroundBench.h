#pragma once

#include "BenchWindow.h"
#include "DeviceSimulator.h"

#include <vector>

// Sample-to-acknowledgement turnarounds of the start exchange, in microseconds, over many
// exchanges, as the device sees them. The functions below add to it.
struct TurnaroundFigures {
    std::vector<double> turnaroundsUs;
    std::vector<double> exchangeSumsMs; // the 23 turnarounds of each exchange added up
    // The program only: its own work on each start sample, read's return to CMD_ACK's send.
    std::vector<double> workUs;
    int cycles = 0;       // exchanges that went into the figures
    int brokenCycles = 0; // exchanges whose bytes were not one whole start exchange
    // CPU time of the thread that ran the measured exchanges (the simulator has its own).
    double cpuSeconds = 0;

    double cpuMsPerExchange() const;
};

// The plain C client runs count start exchanges on the device's port, which must be free; throws
// std::runtime_error when the port does not open.
void runReferenceExchanges(devsim::DeviceSimulator &device, int count, TurnaroundFigures &figures);
// Start pressed count times on the real window, which has the device's port open: whole Start
// cycles, of which the start exchange is measured.
void runProgramExchanges(devsim::DeviceSimulator &device, BenchWindow &window, int count,
                         TurnaroundFigures &figures);

// The reference client and the program take the port by turns, a block of exchanges each, so
// that both meet the machine in the same state: its load, and with it the time the kernel takes
// to wake a sleeping thread, drifts from minute to minute.
void byTurns(devsim::DeviceSimulator &device, BenchWindow &window, int cycles, int block,
             TurnaroundFigures &reference, TurnaroundFigures &program);
