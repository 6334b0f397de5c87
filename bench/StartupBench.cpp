/*
 * Launches velorin and then the start-up probe once per run, one after the other, against a single
 * simulated device that lives through all the runs. Each launch appends its times to the shared
 * figures, while the peak memory keeps only the largest reading. A launch that yields no result
 * throws, which ends the whole measurement.
 */
#include "StartupBench.h"

#include "ChildProcess.h"
#include "DeviceSimulator.h"
#include "ProcessFigures.h"
#include "StartupProbe.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// How long velorin runs with its window shown before its peak memory is read.
constexpr auto kSettleTime = 1s;

ChildProcess::Environment programEnvironment(const BenchPlace &place, const std::string &com4)
{
    return {{"QT_QPA_PLATFORM", "offscreen"}, {"ELEXS_COM4", com4}, {"ELEXS_COM3", place.nowhere()}};
}

void measureVelorin(const BenchPlace &place, devsim::DeviceSimulator &device, StartupFigures &figures)
{
    ChildProcess::Launch launch;
    launch.program = place.program("velorin");
    launch.environment = programEnvironment(place, device.devicePath());
    launch.quiet = true;
    // Counted before the launch, so that an open left from an earlier process cannot pass for this
    // one's: the count must have changed as well.
    const int opensBefore = device.slaveOpenCount();
    ChildProcess velorin(launch);
    if (!device.waitForSlaveOpen(true, 10s) || device.slaveOpenCount() == opensBefore)
        throw std::runtime_error("velorin (" + launch.program + ") never opened the simulated COM4");
    const auto opened = std::chrono::steady_clock::now();
    figures.velorinPortOpenMs.push_back(
        std::chrono::duration<double, std::milli>(opened - velorin.launchedAt()).count());

    // The peak has to be read while the process still runs, hence before stop(). A run without a
    // reading leaves the maximum as it was.
    std::this_thread::sleep_for(kSettleTime);
    if (const auto peak = peakResidentKbOf(velorin.pid()))
        figures.velorinPeakKb = std::max(figures.velorinPeakKb, *peak);
    velorin.stop();
    // Gives the port up to 2 s to be closed, so that the next launch starts from a closed one.
    device.waitForSlaveOpen(false, 2s);
}

void measureProbe(const BenchPlace &place, devsim::DeviceSimulator &device, StartupFigures &figures)
{
    ChildProcess::Launch launch;
    launch.program = place.program("velorin-bench");
    launch.arguments = {kStartupProbeFlag};
    launch.environment = programEnvironment(place, device.devicePath());
    launch.captureOutput = true;
    launch.quiet = true;
    // Names the variable through which the probe learns its launch time, so its figures include
    // the time before its main.
    launch.launchTimeVariable = kLaunchTimeVariable;
    ChildProcess probe(launch);
    const auto line = probe.readLine(15s);
    double exposed = 0, loaded = 0;
    // The format must match the line runStartupProbe() prints; both numbers have to be read, or
    // the run counts as failed.
    if (!line || std::sscanf(line->c_str(), "startup-probe exposed-ms=%lf loaded-ms=%lf", &exposed, &loaded) != 2)
        throw std::runtime_error("the start-up probe (" + launch.program + " " + kStartupProbeFlag +
                                 ") gave no figures");
    figures.probeExposedMs.push_back(exposed);
    figures.probeLoadedMs.push_back(loaded);
    probe.waitForExit(5s);
    device.waitForSlaveOpen(false, 2s);
}

} // namespace

StartupFigures measureStartup(const BenchPlace &place, int runs)
{
    devsim::DeviceSimulator device(place.link("COM4-startup"));
    StartupFigures figures;
    for (int i = 0; i < runs; ++i) {
        measureVelorin(place, device, figures);
        measureProbe(place, device, figures);
    }
    return figures;
}
