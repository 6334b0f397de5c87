#pragma once

// What goes over the line to and from the simulated device, in the device's own terms (its
// command bytes and sample counts), for the tests that drive it.

#include "DeviceSimulator.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// The device's own numbers. The tests build what they expect from the simulator's constants, so
// this is what keeps a wrong constant from passing them.
static_assert(devsim::DeviceSimulator::kCmdAck == 0 && devsim::DeviceSimulator::kCmdStart == 1
                  && devsim::DeviceSimulator::kCmdBurst == 3,
              "the device's command bytes are 0 (acknowledge), 1 (start) and 3 (burst)");
static_assert(devsim::DeviceSimulator::kStartSamples == 23 && devsim::DeviceSimulator::kBurstSamples == 20,
              "the device sends 23 start samples and bursts of 20");

// One Start cycle as the device receives it: CMD_START twice, CMD_ACK after each start sample,
// then CMD_BURST.
constexpr std::size_t kStartCycleByteCount = 2 + devsim::DeviceSimulator::kStartSamples + 1;

// And the samples it brings: the start samples, then a burst.
constexpr int kStartCycleSampleCount = devsim::DeviceSimulator::kStartSamples + devsim::DeviceSimulator::kBurstSamples;

inline std::vector<uint8_t> startCycleBytes()
{
    using devsim::DeviceSimulator;
    std::vector<uint8_t> bytes(kStartCycleByteCount, DeviceSimulator::kCmdAck);
    bytes.front() = bytes[1] = DeviceSimulator::kCmdStart;
    bytes.back() = DeviceSimulator::kCmdBurst;
    return bytes;
}

// Waits until the device has sent nothing more for a while (a late answer has gone out).
inline void waitUntilQuiet(const devsim::DeviceSimulator &device)
{
    using namespace std::chrono_literals;
    std::size_t before;
    do {
        before = device.sentCount();
        std::this_thread::sleep_for(100ms);
    } while (device.sentCount() != before);
}
