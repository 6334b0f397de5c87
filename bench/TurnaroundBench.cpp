#include "TurnaroundBench.h"

#include "ProcessFigures.h"
#include "Turnaround.h"
#include "reference_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Exchanges run before measuring: the first ones pay for cold caches and lazy symbol binding.
constexpr int kWarmUpCycles = 2;
constexpr int kReadTimeoutMs = 1000;
// CMD_START twice and a CMD_ACK per sample.
constexpr std::size_t kStartExchangeBytes = 2 + devsim::DeviceSimulator::kStartSamples;

void collect(devsim::DeviceSimulator &device, TurnaroundFigures &figures)
{
    const auto turnarounds = startTurnaroundsUs(device.sent(), device.received());
    if (!turnarounds) {
        ++figures.brokenCycles;
        return;
    }
    ++figures.cycles;
    double sumUs = 0;
    for (double us : *turnarounds)
        sumUs += us;
    figures.exchangeSumsMs.push_back(sumUs / 1000.0);
    figures.turnaroundsUs.insert(figures.turnaroundsUs.end(), turnarounds->begin(), turnarounds->end());
}

TurnaroundFigures measure(devsim::DeviceSimulator &device, int cycles,
                          const std::function<void()> &runExchange)
{
    TurnaroundFigures figures;
    double cpuBefore = threadCpuSeconds();
    for (int i = 0; i < kWarmUpCycles + cycles; ++i) {
        if (i == kWarmUpCycles)
            cpuBefore = threadCpuSeconds();
        device.clearSent();
        device.clearReceived();
        runExchange();
        // The last CMD_ACK may still be on its way; it must not land in the next exchange's log.
        device.waitForReceived(kStartExchangeBytes, 1s);
        if (i >= kWarmUpCycles)
            collect(device, figures);
    }
    figures.cpuMsPerExchange = (threadCpuSeconds() - cpuBefore) * 1000.0 / std::max(cycles, 1);
    return figures;
}

// The descriptor of the reference client's open port.
class ReferencePort {
public:
    explicit ReferencePort(const std::string &path) : m_fd(reference_open(path.c_str()))
    {
        if (m_fd < 0)
            throw std::runtime_error("the reference client cannot open " + path + ": " +
                                     std::strerror(errno));
    }
    ~ReferencePort() { reference_close(m_fd); }
    ReferencePort(const ReferencePort &) = delete;
    ReferencePort &operator=(const ReferencePort &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

TurnaroundFigures measureReferenceTurnaround(devsim::DeviceSimulator &device, int cycles)
{
    ReferencePort port(device.devicePath());
    // Until the device has noticed the open it stamps what comes late.
    device.waitForSlaveOpen(true, 2s);
    TurnaroundFigures figures = measure(device, cycles, [&] {
        reference_start_exchange(port.fd(), kReadTimeoutMs);
    });
    return figures;
}

TurnaroundFigures measureProgramTurnaround(devsim::DeviceSimulator &device, BenchWindow &window,
                                           int cycles)
{
    device.waitForSlaveOpen(true, 2s);
    int exchange = 0;
    std::vector<double> workUs;
    TurnaroundFigures figures = measure(device, cycles, [&] {
        window.pressStart();
        window.settle();
        std::vector<double> work = window.link().takeWorkUs();
        if (exchange++ >= kWarmUpCycles)
            workUs.insert(workUs.end(), work.begin(), work.end());
    });
    figures.workUs = std::move(workUs);
    return figures;
}
