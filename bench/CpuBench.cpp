/*
 * Measures the CPU time this process spends on Start cycles and then on Auto polling, with the
 * paced device in a child process. Each phase reads the process counters before and after its
 * work. Both use one window, and the Start cycles come first because Auto is not switched off
 * again here.
 */
#include "CpuBench.h"

#include "BenchWindow.h"
#include "ChildProcess.h"
#include "ProcessFigures.h"

#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUpCycles = 2;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

CpuFigures measureCpu(const BenchPlace &place, int cycles, std::chrono::seconds polling)
{
    const std::string link = place.link("COM4-cpu");
    ChildProcess::Launch launch;
    launch.program = place.program("velorin-devsim");
    launch.arguments = {"--link", link, "--pace"};
    launch.captureOutput = true;
    // Declared before the window, so it is destroyed after it: the device is still there when the
    // window closes its port.
    ChildProcess device(launch);
    // It prints the terminal's name once the link is in place.
    if (!device.readLine(5s))
        throw std::runtime_error("velorin-devsim did not start (" + launch.program + ")");

    CpuFigures figures;
    BenchWindow window(link, place.nowhere());
    // Run before the first counter reading, so that what only the first cycles cost stays out of
    // the averages.
    for (int i = 0; i < kWarmUpCycles; ++i) {
        window.pressStart();
        window.settle();
    }

    const double cpuBefore = processCpuSeconds();
    const CpuSplit splitBefore = processCpuSplit();
    const auto wallBefore = Clock::now();
    for (int i = 0; i < cycles; ++i) {
        window.pressStart();
        window.settle();
    }
    figures.cycles = cycles;
    // cycles must be above zero. For example, 0.3 s of CPU time over 100 cycles gives 3 ms a
    // cycle.
    figures.cpuMsPerCycle = (processCpuSeconds() - cpuBefore) * 1000.0 / cycles;
    const CpuSplit splitAfter = processCpuSplit();
    figures.userMsPerCycle = (splitAfter.user - splitBefore.user) * 1000.0 / cycles;
    figures.systemMsPerCycle = (splitAfter.system - splitBefore.system) * 1000.0 / cycles;
    figures.wallMsPerCycle = secondsBetween(wallBefore, Clock::now()) * 1000.0 / cycles;

    QObject::connect(window.window().Timer1, &QTimer::timeout, [&] { ++figures.pollingTicks; });
    QEventLoop loop;
    QTimer::singleShot(polling, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    const double pollCpuBefore = processCpuSeconds();
    const auto pollWallBefore = Clock::now();
    window.pressAuto();
    loop.exec();
    // The elapsed time is measured, not taken from polling, so a late quit lengthens both sides of
    // the share.
    figures.pollingSeconds = secondsBetween(pollWallBefore, Clock::now());
    figures.pollingCpuShare = (processCpuSeconds() - pollCpuBefore) / figures.pollingSeconds;
    return figures;
}
