// The figures measured in the bench's own process: the real window and library on one side of a
// pseudo-terminal, the device simulator's thread on the other, both stamping what they do.
#include "Measurements.h"

#include "BenchWindow.h"
#include "DeviceSimulator.h"
#include "MachineFacts.h"
#include "reference_client.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using devsim::DeviceSimulator;

constexpr std::size_t kStartSamples = kStartSampleCount;
// Exchanges run before measuring, at every turn: the first ones after a change of hands pay for
// cold caches (and, the very first, for lazy symbol binding).
constexpr int kWarmUpExchanges = 1;
constexpr int kReferenceReadTimeoutMs = 1000;
constexpr auto kLongestReconnect = 5s;

void progress(const char *what)
{
    std::fprintf(stderr, "velorin-bench: %s\n", what);
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct AnsweredSample {
    Clock::time_point sentAt; // the device's write of the sample
    Clock::time_point ackAt;  // the arrival of the CMD_ACK that answers it
};

// The start exchange at the head of the device's logs (cleared before it): sample n pairs with
// the n-th CMD_ACK after the second CMD_START. Nothing unless the logs begin with a whole one.
std::optional<std::vector<AnsweredSample>> startExchangeIn(const std::vector<devsim::SentByte> &sent,
                                                           const std::vector<devsim::ReceivedByte> &received)
{
    if (received.size() < 2 + kStartSamples || sent.size() < kStartSamples ||
        received[0].value != CMD_START || received[1].value != CMD_START)
        return std::nullopt;
    std::vector<AnsweredSample> samples;
    for (std::size_t n = 0; n < kStartSamples; ++n) {
        const devsim::ReceivedByte &ack = received[2 + n];
        if (ack.value != CMD_ACK || ack.at < sent[n].at)
            return std::nullopt;
        samples.push_back({sent[n].at, ack.at});
    }
    return samples;
}

// Adds the cycle to figures when the logs hold exactly one whole Start cycle.
bool addCycle(const std::vector<devsim::SentByte> &sent, const std::vector<devsim::ReceivedByte> &received,
              Clock::time_point pressed, Clock::time_point returned, double pauseMs, CycleFigures &figures)
{
    const auto start = startExchangeIn(sent, received);
    if (!start || sent.size() != std::size_t(kDeviceBytesPerCycle) ||
        received.size() != std::size_t(kProgramBytesPerCycle) || received.back().value != CMD_BURST)
        return false;
    double deviceMs = 0, turnaroundsMs = 0;
    Clock::time_point asked = received[1].at;
    for (const AnsweredSample &sample : *start) {
        deviceMs += msBetween(asked, sample.sentAt);
        turnaroundsMs += msBetween(sample.sentAt, sample.ackAt);
        asked = sample.ackAt;
    }
    deviceMs += msBetween(received.back().at, sent.back().at);
    figures.cycleMs.push_back(msBetween(pressed, returned));
    figures.pauseMs.push_back(pauseMs);
    figures.deviceMs.push_back(deviceMs);
    figures.programMs.push_back(msBetween(pressed, returned) - pauseMs - deviceMs);
    figures.turnaroundsMs.push_back(turnaroundsMs);
    figures.burstBytePeriodUs.push_back(msBetween(sent[kStartSamples].at, sent.back().at) * 1000.0 /
                                        double(kBurstSampleCount - 1));
    return true;
}

// Warm-up exchanges, then count measured ones, each run by runExchange (told whether it is
// measured) and read back from the device's logs.
void measureTurnarounds(DeviceSimulator &device, int count, TurnaroundFigures &figures,
                        const std::function<void(bool measured)> &runExchange)
{
    for (int i = 0; i < kWarmUpExchanges + count; ++i) {
        const bool measured = i >= kWarmUpExchanges;
        device.clearSent();
        device.clearReceived();
        const double cpuBefore = threadCpuSeconds();
        runExchange(measured);
        if (measured)
            figures.cpuSeconds += threadCpuSeconds() - cpuBefore;
        // The last CMD_ACK may still be on its way; it must not land in the next exchange's log.
        device.waitForReceived(2 + kStartSamples, 1s);
        if (!measured)
            continue;
        const auto samples = startExchangeIn(device.sent(), device.received());
        if (!samples) {
            ++figures.brokenCycles;
            continue;
        }
        ++figures.cycles;
        double sumUs = 0;
        for (const AnsweredSample &sample : *samples) {
            const double us = std::chrono::duration<double, std::micro>(sample.ackAt - sample.sentAt).count();
            figures.turnaroundsUs.push_back(us);
            sumUs += us;
        }
        figures.exchangeSumsMs.push_back(sumUs / 1000.0);
    }
}

// The reference client's open port, closed when it goes.
class ReferencePort {
public:
    explicit ReferencePort(const std::string &path) : m_fd(reference_open(path.c_str()))
    {
        if (m_fd < 0)
            throw std::runtime_error("the reference client cannot open " + path + ": " + std::strerror(errno));
    }
    ~ReferencePort() { reference_close(m_fd); }
    ReferencePort(const ReferencePort &) = delete;
    ReferencePort &operator=(const ReferencePort &) = delete;
    int fd() const { return m_fd; }

private:
    const int m_fd;
};

// The plain C client runs count start exchanges on the device's port, which must be free.
void runReferenceExchanges(DeviceSimulator &device, int count, TurnaroundFigures &figures)
{
    {
        ReferencePort port(device.devicePath());
        // Until the device has noticed the open it stamps what comes late.
        device.waitForSlaveOpen(true, 2s);
        measureTurnarounds(device, count, figures, [&](bool) {
            reference_start_exchange(port.fd(), CMD_START, CMD_ACK, kStartSampleCount,
                                     int(kStartPauseMs), kReferenceReadTimeoutMs);
        });
    }
    device.waitForSlaveOpen(false, 2s);
}

// The reference client and the program take the port by turns, a block of exchanges each, so
// that both meet the machine in the same state: its load, and with it the time the kernel takes
// to wake a sleeping thread, drifts from minute to minute. programTurn(count) runs the
// program's block with the window's port open again.
void byTurns(DeviceSimulator &device, BenchWindow &window, int total, int block,
             TurnaroundFigures &reference, const std::function<void(int count)> &programTurn)
{
    for (int done = 0; done < total; done += block) {
        const int count = std::min(block, total - done);
        window.releasePort();
        device.waitForSlaveOpen(false, 2s);
        runReferenceExchanges(device, count, reference);
        window.reclaimPort();
        device.waitForSlaveOpen(true, 2s);
        programTurn(count);
    }
}

} // namespace

// Whole Start cycles pressed on the window, of which the start exchange is measured.
void runProgramExchanges(DeviceSimulator &device, BenchWindow &window, int count, TurnaroundFigures &figures)
{
    measureTurnarounds(device, count, figures, [&](bool measured) {
        window.pressStart();
        window.settle();
        const std::vector<double> work = window.link().takeWorkUs();
        if (measured)
            figures.workUs.insert(figures.workUs.end(), work.begin(), work.end());
    });
}

namespace {

// The device must be paced (setPaced(true)).
void runPacedCycles(DeviceSimulator &device, BenchWindow &window, int count, CycleFigures &figures)
{
    for (int i = 0; i < kWarmUpExchanges + count; ++i) {
        device.clearSent();
        device.clearReceived();
        const auto pressed = Clock::now();
        window.pressStart();
        const auto returned = Clock::now();
        window.settle();
        const std::vector<double> work = window.link().takeWorkUs();
        if (i < kWarmUpExchanges)
            continue;
        device.waitForReceived(std::size_t(kProgramBytesPerCycle), 1s);
        if (addCycle(device.sent(), device.received(), pressed, returned, window.link().lastDelayMs(), figures))
            figures.workUs.insert(figures.workUs.end(), work.begin(), work.end());
        else
            ++figures.brokenCycles;
    }
}

// Serves the window's events (its polling ticks) until done() or the deadline.
bool serveUntil(Clock::time_point deadline, const std::function<bool()> &done)
{
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Presses Auto on the window, then pulls the plug count times; the window's port must be open.
void measureReconnects(DeviceSimulator &device, BenchWindow &window, int count, ReconnectFigures &figures)
{
    window.pressAuto();
    for (int i = 0; i < count; ++i) {
        device.unplug();
        serveUntil(Clock::now() + kUnpluggedFor, [] { return false; });
        device.replug();
        const auto back = Clock::now();
        device.clearSent();
        if (!serveUntil(back + kLongestReconnect, [&] { return !device.sent().empty(); })) {
            ++figures.neverBack;
            continue;
        }
        figures.backMs.push_back(msBetween(back, device.sent().front().at));
    }
}

} // namespace

BenchFigures measureAll(const BenchPlace &place, const BenchPlan &plan)
{
    BenchFigures figures;
    figures.plan = plan;
    {
        // The simulator's thread keeps a fine timer slack of its own, so the paced line that the
        // cycle is held against wakes on time.
        DeviceSimulator device(place.link("COM4"));
        BenchWindow window(device.devicePath(), place.nowhere());
        progress("turnaround, reference client and program by turns");
        byTurns(device, window, plan.turnaroundCycles, plan.turnBlock, figures.reference,
                [&](int count) { runProgramExchanges(device, window, count, figures.program); });

        progress("Start cycles on the paced line, reference client by turns");
        device.setPaced(true);
        byTurns(device, window, plan.pacedCycles, plan.turnBlock, figures.pacedReference,
                [&](int count) { runPacedCycles(device, window, count, figures.pacedCycles); });
        progress("Start cycles on the paced line through an adapter's latency timer");
        for (int i = 0; i < 2; ++i) {
            device.setAdapterLatency(std::chrono::milliseconds(BenchFigures::kAdapterLatenciesMs[i]));
            runPacedCycles(device, window, plan.pacedCycles, figures.adapterCycles[i]);
        }
        device.setAdapterLatency(0ms);
        device.setPaced(false);

        progress("reconnect after a replug while Auto polls");
        measureReconnects(device, window, plan.replugs, figures.reconnects);
    }
    progress("late answers and a silent device");
    figures.honestLine = measureHonestLine(place, 5, plan.latenessSteps, plan.silentReads);
    progress("a recorded session replayed at --speed max");
    figures.replay = measureReplay(place.linkFolder, plan.replayExchanges);
    progress("CPU per cycle and while polling");
    figures.cpu = measureCpu(place, plan.cpuCycles, plan.polling);
    figures.benchPeakKb = peakResidentKbOf(0).value_or(0);
    progress("the record's cost: turnaround and CPU while polling, record off and on");
    figures.record = measureRecord(place, plan);
    progress("reading a long line log back: velorin-log cycles and summary against wc -l");
    figures.logReading = measureLogReading(place, plan.logBytes);
    progress("start-up and memory");
    figures.startup = measureStartup(place, plan.startupRuns);
    progress("the Windows library under Wine beside the Linux library, by turns");
    figures.windowsLibrary = measureWindowsLibrary(place.windowsBuild.empty() ? std::string() : place.windowsBuild + "/bin",
                                                   place.program("elexs-calls"), plan.turnaroundCycles, plan.turnBlock);
    return figures;
}
