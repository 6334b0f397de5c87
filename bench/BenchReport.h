#pragma once

#include "CpuBench.h"
#include "CycleBench.h"
#include "ReconnectBench.h"
#include "ResultTable.h"
#include "StartupBench.h"
#include "TurnaroundBench.h"

#include <chrono>

// Everything one run measured, and the table made of it.
struct BenchFigures {
    TurnaroundFigures program;
    TurnaroundFigures reference;
    TurnaroundFigures pacedReference; // the reference client on the paced line
    CycleFigures pacedCycles;
    CpuFigures cpu;
    StartupFigures startup;
    ReconnectFigures reconnects;
    long benchPeakKb = 0; // VmHWM of the bench process after all its cycles
};

// Goals the figures are held against.
struct BenchGoals {
    double turnaroundRatio = 1.5;  // program over reference, medians
    double cycleRatio = 1.01;      // paced Start cycle over the line's limit
    double pollingCpuShare = 0.01; // of wall time
    double peakMemoryMb = 60.0;
    double startupMs = 300.0;
    double reconnectMs = 1000.0; // device back to its first answer, while Auto polls
};

ResultTable makeTable(const BenchFigures &figures, const BenchGoals &goals);
