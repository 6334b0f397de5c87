#pragma once

#include "BenchPlace.h"

#include <chrono>

// The program's CPU time, with the device in a velorin-devsim process of its own so that all
// the CPU this process uses is the program's: the real window and library, the device paced at
// the line's speed.
struct CpuFigures {
    double cpuMsPerCycle = 0;  // one Start cycle and the painting after it
    double userMsPerCycle = 0; // the same split into the program's own code and the kernel's
    double systemMsPerCycle = 0;
    double wallMsPerCycle = 0;
    int cycles = 0;
    double pollingCpuShare = 0; // CPU time over wall time while Auto polls
    double pollingSeconds = 0;
    int pollingTicks = 0;
};

// Throws std::runtime_error when the simulator cannot be started or the port does not open.
CpuFigures measureCpu(const BenchPlace &place, int cycles, std::chrono::seconds polling);
