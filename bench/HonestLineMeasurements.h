#pragma once

#include <vector>

struct BenchPlace;

// A line without framing against a slow device with one late answer, and a silent device.
struct HonestLineFigures {
    // Start cycles pressed on the window against a device that never answers, press to return.
    std::vector<double> silentCycleMs;
    // One start sample late by each of these, the device answering every command after
    // deviceLatencyMs: a Start cycle, the next one at once, and one after an idle moment.
    std::vector<double> sweptLatenessMs;
    double deviceLatencyMs = 0;
    // The largest lateness of the sweep below the first that gave any value other than the
    // device's answer at that place (or -1), and that first one; -1 when none did.
    double largestHonestLatenessMs = 0;
    double firstDishonestLatenessMs = -1;
    // Reads in vain of a silent device, each waiting its whole read wait of silentReadWaitMs:
    // how long they took, and the CPU time of the thread that made them, in user and kernel
    // time. A wait that sleeps until its deadline costs next to nothing; one that woke early
    // and looked again until it came would cost up to the rest of each wait.
    int silentReads = 0;
    int silentReadWaitMs = 0;
    double silentReadsWallMs = 0;
    double silentReadsUserMs = 0;
    double silentReadsSystemMs = 0;
};

// latenessSteps values of lateness, 0 to (latenessSteps - 1) × 100 ms; silentReads reads in vain.
HonestLineFigures measureHonestLine(const BenchPlace &place, int silentCycles, int latenessSteps, int silentReads);
