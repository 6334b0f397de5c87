#pragma once

#include <string>
#include <vector>

// The Windows library, ELEXS.dll, under Wine beside the Linux library, both driven by the same
// calls program (elexs-calls, built for each) on one simulated device, by turns.
struct WindowsLibraryFigures {
    // Why nothing was measured (no Windows build given, Wine missing, a program that failed);
    // empty when the figures are there.
    std::string notMeasured;
    // Sample to its acknowledgement, as the device saw it, in the start exchange.
    std::vector<double> windowsTurnaroundsUs, linuxTurnaroundsUs;
    // A whole Start cycle, as the calls program timed it around its calls.
    std::vector<double> windowsCycleMs, linuxCycleMs;
    // DELAY 1, as the calls program timed it: how fine the library's pauses are.
    std::vector<double> windowsDelayMs, linuxDelayMs;
    int windowsCycles = 0, linuxCycles = 0;
    // Start cycles through an FTDI-style adapter, its latency timer at each of these ms, a few
    // at each turn.
    static constexpr int kAdapterLatenciesMs[2] = {16, 1};
    std::vector<double> windowsAdapterCycleMs[2], linuxAdapterCycleMs[2];
    // bench/windows/reference_client_win32.c under the same Wine: start exchanges, its timeouts
    // set once, ReadFile and WriteFile alone; why not, when it was not there.
    std::string referenceNotMeasured;
    std::vector<double> referenceTurnaroundsUs, referenceExchangeMs;
    int referenceExchanges = 0;
    int brokenCycles = 0; // cycles whose bytes on the line were not one whole Start cycle
};

// windowsBin: the Windows build's bin folder (ELEXS.dll, elexs-calls.exe); linuxCalls: the
// Linux elexs-calls. cycles Start cycles each, in blocks of block.
WindowsLibraryFigures measureWindowsLibrary(const std::string &windowsBin, const std::string &linuxCalls, int cycles,
                                            int block);
