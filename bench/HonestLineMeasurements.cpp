// What the serial-link library makes of late answers on a line without framing, measured on the
// real window and library against the simulator: how long a Start cycle holds the window when
// the device is silent, and which lateness of one answer could put another place's value on the
// screen.
#include "HonestLineMeasurements.h"

#include "BenchWindow.h"
#include "DeviceProtocol.h"
#include "DeviceSimulator.h"
#include "MachineFacts.h"
#include "Measurements.h"
#include "ScopedEnv.h"

#include <QElapsedTimer>

#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

constexpr auto kDeviceLatency = 30ms; // a device computing its sample, as in the field
constexpr int kLatePosition = 11;
constexpr auto kSilentReadWait = 20ms;

// One Start cycle through the window's link, with the program's own exchanges, every value read.
std::vector<int> runStartCycle(SerialLink &link)
{
    std::vector<int> values;
    const SampleWork keep = [&values](int, int16_t value) { values.push_back(value); };
    runStartExchange(link, keep);
    runBurstExchange(link, keep);
    return values;
}

// Whether every value is the device's answer at its place of the cycle whose start exchange has
// that number, or -1.
bool honest(const std::vector<int> &values, const std::vector<devsim::SentByte> &sent, int startExchange)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == -1)
            continue;
        const bool inBurst = i >= std::size_t(kStartSampleCount);
        const int exchange = startExchange + (inBurst ? 1 : 0);
        const int position = int(inBurst ? i - kStartSampleCount : i);
        bool answered = false;
        for (const devsim::SentByte &byte : sent)
            answered = answered || (byte.exchange == exchange && byte.position == position && byte.value == values[i]);
        if (!answered)
            return false;
    }
    return true;
}

void waitUntilCaughtUp(const DeviceSimulator &device, std::size_t answers)
{
    for (int i = 0; i < 200 && device.sentCount() < answers; ++i)
        std::this_thread::sleep_for(50ms);
    std::size_t before;
    do {
        before = device.sentCount();
        std::this_thread::sleep_for(300ms);
    } while (device.sentCount() != before);
}

} // namespace

HonestLineFigures measureHonestLine(const BenchPlace &place, int silentCycles, int latenessSteps, int silentReads)
{
    HonestLineFigures figures;
    figures.deviceLatencyMs = std::chrono::duration<double, std::milli>(kDeviceLatency).count();
    DeviceSimulator device(place.link("COM4-late"));
    std::vector<uint8_t> values; // three cycles in a row have no value in common
    for (int i = 1; i <= 3 * (kStartSampleCount + kBurstSampleCount); ++i)
        values.push_back(uint8_t(i));
    device.useValues(values);
    device.setAnswerDelay(kDeviceLatency);
    BenchWindow window(device.devicePath(), place.nowhere());
    SerialLink &link = window.link();

    int cycles = 0; // run so far on this device: cycle k has start exchange 2k + 1
    for (int step = 0; step < latenessSteps; ++step) {
        const double lateness = 100.0 * step;
        figures.sweptLatenessMs.push_back(lateness);
        device.answerOneStartSampleLate(kLatePosition, std::chrono::milliseconds(int(lateness)));
        const std::vector<int> spoiled = runStartCycle(link);
        const std::vector<int> next = runStartCycle(link); // at once, as under Auto
        waitUntilCaughtUp(device, std::size_t(cycles + 2) * (kStartSampleCount + kBurstSampleCount));
        const std::vector<int> afterIdle = runStartCycle(link);
        waitUntilCaughtUp(device, std::size_t(cycles + 3) * (kStartSampleCount + kBurstSampleCount));
        const auto sent = device.sent();
        const bool allHonest = honest(spoiled, sent, 2 * cycles + 1) && honest(next, sent, 2 * cycles + 3)
                               && honest(afterIdle, sent, 2 * cycles + 5);
        cycles += 3;
        if (!allHonest && figures.firstDishonestLatenessMs < 0)
            figures.firstDishonestLatenessMs = lateness;
        if (figures.firstDishonestLatenessMs < 0)
            figures.largestHonestLatenessMs = lateness;
    }

    device.setSilent(true);
    for (int i = 0; i < silentCycles; ++i) {
        QElapsedTimer clock;
        clock.start();
        window.pressStart();
        figures.silentCycleMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    // The port opened afresh and nothing asked on it: every read waits its whole time (a read in
    // vain after a command would put the line out of step, and the reads after it would not
    // wait). A short read wait, for many waits in a few seconds.
    figures.silentReads = silentReads;
    figures.silentReadWaitMs = int(kSilentReadWait.count());
    const ScopedEnv readWait("ELEXS_READ_TIMEOUT_MS", QByteArray::number(figures.silentReadWaitMs));
    window.releasePort();
    window.reclaimPort();
    const CpuSplit before = threadCpuSplit();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < silentReads; ++i)
        link.readByte();
    figures.silentReadsWallMs = double(clock.nsecsElapsed()) / 1e6;
    const CpuSplit after = threadCpuSplit();
    figures.silentReadsUserMs = (after.user - before.user) * 1000.0;
    figures.silentReadsSystemMs = (after.system - before.system) * 1000.0;
    return figures;
}
