/*
 * Works out the least time a Start cycle needs on the line, and runs real cycles against a
 * simulator in this process. Each cycle starts with empty logs, which breakDownCycle() then
 * splits. A cycle it rejects is only counted, so cycleMs and parts stay in step.
 */
#include "CycleBench.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUpCycles = 1;
constexpr double kWakePauseMs = 200.0;
constexpr double kBitsPerByte = 11.0;
constexpr double kBaud = 38400.0;
// CMD_START twice, CMD_ACK 23 times, CMD_BURST once.
constexpr int kProgramBytes = 2 + devsim::DeviceSimulator::kStartSamples + 1;
constexpr int kDeviceBytes = devsim::DeviceSimulator::kStartSamples + devsim::DeviceSimulator::kBurstSamples;

double lineMs(int bytes)
{
    return bytes * kBitsPerByte / kBaud * 1000.0;
}

} // namespace

double lineLimitMs()
{
    // 26 program bytes and 43 device bytes take 69 * 11 / 38400 s, about 19.8 ms, so the limit is
    // about 219.8 ms.
    return kWakePauseMs + lineMs(kProgramBytes + kDeviceBytes);
}

double simulatedLineFloorMs()
{
    return kWakePauseMs + lineMs(kDeviceBytes);
}

void runPacedCycles(devsim::DeviceSimulator &device, BenchWindow &window, int count, CycleFigures &figures)
{
    device.waitForSlaveOpen(true, 2s);
    for (int i = 0; i < kWarmUpCycles + count; ++i) {
        device.clearSent();
        device.clearReceived();
        const auto pressed = Clock::now();
        window.pressStart();
        const auto returned = Clock::now();
        window.settle();
        // Taken in warm-up cycles too, or their times would be counted with the first kept cycle.
        const std::vector<double> work = window.link().takeWorkUs();
        if (i < kWarmUpCycles)
            continue;
        // The result needs no check: breakDownCycle() turns away a log that is still short.
        device.waitForReceived(std::size_t(kProgramBytes), 1s);
        const auto parts = breakDownCycle(device.sent(), device.received(), pressed, returned);
        if (!parts) {
            ++figures.brokenCycles;
            continue;
        }
        figures.cycleMs.push_back(std::chrono::duration<double, std::milli>(returned - pressed).count());
        figures.parts.push_back(*parts);
        figures.workUs.insert(figures.workUs.end(), work.begin(), work.end());
    }
}
