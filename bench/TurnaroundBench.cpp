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

// Exchanges run before measuring, at every turn: the first ones after a change of hands pay for
// cold caches (and, the very first, for lazy symbol binding).
constexpr int kWarmUpCycles = 1;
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

// runExchange gives true when its exchange is to be measured.
void measure(devsim::DeviceSimulator &device, int count, TurnaroundFigures &figures,
             const std::function<void(bool measured)> &runExchange)
{
    for (int i = 0; i < kWarmUpCycles + count; ++i) {
        const bool measured = i >= kWarmUpCycles;
        device.clearSent();
        device.clearReceived();
        const double cpuBefore = threadCpuSeconds();
        runExchange(measured);
        if (measured)
            figures.cpuSeconds += threadCpuSeconds() - cpuBefore;
        // The last CMD_ACK may still be on its way; it must not land in the next exchange's log.
        device.waitForReceived(kStartExchangeBytes, 1s);
        if (measured)
            collect(device, figures);
    }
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

double TurnaroundFigures::cpuMsPerExchange() const
{
    const int exchanges = cycles + brokenCycles;
    return exchanges > 0 ? cpuSeconds * 1000.0 / exchanges : 0.0;
}

void runReferenceExchanges(devsim::DeviceSimulator &device, int count, TurnaroundFigures &figures)
{
    {
        ReferencePort port(device.devicePath());
        // Until the device has noticed the open it stamps what comes late.
        device.waitForSlaveOpen(true, 2s);
        measure(device, count, figures,
                [&](bool) { reference_start_exchange(port.fd(), kReadTimeoutMs); });
    }
    device.waitForSlaveOpen(false, 2s);
}

void runProgramExchanges(devsim::DeviceSimulator &device, BenchWindow &window, int count,
                         TurnaroundFigures &figures)
{
    device.waitForSlaveOpen(true, 2s);
    measure(device, count, figures, [&](bool measured) {
        window.pressStart();
        window.settle();
        const std::vector<double> work = window.link().takeWorkUs();
        if (measured)
            figures.workUs.insert(figures.workUs.end(), work.begin(), work.end());
    });
}

void byTurns(devsim::DeviceSimulator &device, BenchWindow &window, int cycles, int block,
             TurnaroundFigures &reference, TurnaroundFigures &program)
{
    for (int done = 0; done < cycles; done += block) {
        const int count = std::min(block, cycles - done);
        window.releasePort();
        device.waitForSlaveOpen(false, 2s);
        runReferenceExchanges(device, count, reference);
        window.reclaimPort();
        runProgramExchanges(device, window, count, program);
    }
}
