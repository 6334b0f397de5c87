#pragma once

#include "DeviceProtocol.h"
#include "DeviceSimulator.h"
#include "HonestLineMeasurements.h"
#include "LogReadingMeasurements.h"
#include "RecordMeasurements.h"
#include "ReplayMeasurements.h"
#include "WindowsLibraryMeasurements.h"

#include <chrono>
#include <string>
#include <vector>

// Where the bench finds the programs it starts (velorin, velorin-devsim and itself, side by side
// in one bin folder) and the private folder that holds the device links of one run.
struct BenchPlace {
    std::string binFolder;
    std::string linkFolder;
    // The Windows library's build folder (scripts/build-windows-lib.sh); empty: not measured.
    std::string windowsBuild = {};

    std::string program(const std::string &name) const { return binFolder + "/" + name; }
    std::string link(const std::string &name) const { return linkFolder + "/" + name; }
    // A COM3 that leads nowhere: a program whose COM4 fails must not find a real port instead.
    std::string nowhere() const { return linkFolder + "/no-device"; }
};

// How much of each a run measures.
struct BenchPlan {
    int turnaroundCycles;
    int pacedCycles;
    int cpuCycles;
    std::chrono::seconds polling;
    int startupRuns;
    int turnBlock; // exchanges in a row before the port changes hands
    int replugs;
    long long logBytes; // the line log velorin-log reads back
    int replayExchanges; // clicks of the recorded session the replay plays back
    int latenessSteps; // late answers swept, 100 ms apart
    int silentReads;   // reads in vain of a silent device whose CPU time is taken
};

// Sample-to-acknowledgement turnarounds of the start exchange, as the device saw them.
struct TurnaroundFigures {
    std::vector<double> turnaroundsUs;
    std::vector<double> exchangeSumsMs; // the turnarounds of each exchange added up
    // The program only: its own work on each start sample, read's return to CMD_ACK's send.
    std::vector<double> workUs;
    int cycles = 0;       // exchanges that went into the figures
    int brokenCycles = 0; // exchanges whose bytes were not one whole start exchange
    // CPU time of the thread that ran the measured exchanges (the simulator has its own).
    double cpuSeconds = 0;

    double cpuMsPerExchange() const
    {
        const int exchanges = cycles + brokenCycles;
        return exchanges > 0 ? cpuSeconds * 1000.0 / exchanges : 0.0;
    }
};

// Whole Start cycles, press to return, on a line paced both ways; each cycle is also split into
// whose time it was, in milliseconds:
//   pause:   the program's DELAY between its two CMD_START, as it timed it;
//   device:  from each command's arrival at the device to the sample that answers it (the
//            line time of both bytes), and from the first sample of the burst to its last (the
//            pacing of its bytes), from the device's logs;
//   program: the rest, press to return: up to the pause, from each sample to its
//            acknowledgement, the grid before CMD_BURST, and after the last sample;
// and of the program's part, the time between each start sample and its acknowledgement (the
// pseudo-terminal's transport both ways included); and the mean spacing of the burst's bytes
// as the device wrote them, to check its pacing against. One entry per whole cycle in each.
struct CycleFigures {
    std::vector<double> cycleMs, pauseMs, deviceMs, programMs, turnaroundsMs, burstBytePeriodUs;
    std::vector<double> workUs; // the program's own work on each start sample
    int brokenCycles = 0;       // cycles whose bytes on the line were not one whole cycle
};

// The program's CPU time, the device being a velorin-devsim process of its own.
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

// Start-up times and peak memory, from fresh processes against a simulated device on COM4.
struct StartupFigures {
    std::vector<double> velorinPortOpenMs; // velorin launched to the device seeing its port open
    std::vector<double> probeExposedMs;    // the probe launched to its window's first expose
    std::vector<double> probeLoadedMs;     // the probe launched to the end of its load handling
    long velorinPeakKb = 0;                // VmHWM of velorin, running with its window shown
};

// The device pulled and plugged in again behind the same link while Auto polls: how long from
// its return to its first answer, which the program got with no click.
struct ReconnectFigures {
    std::vector<double> backMs;
    int neverBack = 0; // replugs after which no answer came in time
};

struct BenchFigures {
    BenchPlan plan; // what was measured how often
    TurnaroundFigures program;
    TurnaroundFigures reference;
    TurnaroundFigures pacedReference; // the reference client on the paced line
    CycleFigures pacedCycles;
    // The same cycles through an FTDI-style adapter, its latency timer at each of these ms.
    static constexpr int kAdapterLatenciesMs[2] = {16, 1};
    CycleFigures adapterCycles[2];
    CpuFigures cpu;
    StartupFigures startup;
    ReconnectFigures reconnects;
    RecordFigures record;
    LogReadingFigures logReading;
    ReplayFigures replay;
    HonestLineFigures honestLine;
    WindowsLibraryFigures windowsLibrary;
    long benchPeakKb = 0; // VmHWM of the bench process after all its cycles
};

// How long the reconnect measurement leaves the device unplugged: long enough for a few polling
// cycles on the dead line, so the library is well into retrying.
inline constexpr std::chrono::milliseconds kUnpluggedFor{700};

// Runs the whole plan; throws std::runtime_error saying what could not be started or opened.
BenchFigures measureAll(const BenchPlace &place, const BenchPlan &plan);

// One Start cycle on the line: the program sends CMD_START twice, a CMD_ACK for each start sample
// and CMD_BURST; the device sends the start samples and the burst.
inline constexpr int kProgramBytesPerCycle = 2 + kStartSampleCount + 1;
inline constexpr int kDeviceBytesPerCycle = kStartSampleCount + kBurstSampleCount;
inline constexpr int kLineBaud = devsim::DeviceSimulator::kBaud;
inline constexpr int kLineBitsPerByte = devsim::DeviceSimulator::kBitsPerByte;
constexpr double lineMs(int bytes)
{
    return bytes * double(kLineBitsPerByte) / double(kLineBaud) * 1000.0;
}
// The line's own floor for one cycle: the wake-up pause plus every byte, both ways, one after
// the other, but for the first CMD_START, which is on the wire during the pause. The simulator
// plays the line's pace both ways (DeviceSimulator::setPaced), so no cycle can beat it.
inline constexpr int kLineLimitBytes = kProgramBytesPerCycle - 1 + kDeviceBytesPerCycle;
inline constexpr double kLineLimitMs = kStartPauseMs + lineMs(kLineLimitBytes);

namespace devsim {
class DeviceSimulator;
}
class BenchWindow;
// Whole Start cycles pressed on the window, of which the start exchange goes into figures.
void runProgramExchanges(devsim::DeviceSimulator &device, BenchWindow &window, int count,
                         TurnaroundFigures &figures);

// In ProcessMeasurements.cpp: figures of programs the bench starts as processes of their own.
CpuFigures measureCpu(const BenchPlace &place, int cycles, std::chrono::seconds polling);
StartupFigures measureStartup(const BenchPlace &place, int runs);

// The bench started again as "velorin-bench --startup-probe": it starts up exactly as velorin's
// main does (application, library, window, load, show) and prints one line,
//   startup-probe exposed-ms=<ms> loaded-ms=<ms>
// the time from its launch to the window's first expose and to the end of the load handling
// (the port chosen and opened), then exits. The launch time comes from kLaunchTimeVariable, set
// by the bench just before the fork; run by hand, the kernel's process start time stands in.
inline constexpr const char *kStartupProbeFlag = "--startup-probe";
int runStartupProbe(int argc, char **argv);
