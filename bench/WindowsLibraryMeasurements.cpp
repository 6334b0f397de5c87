// The Windows library's turnaround under Wine beside the Linux library's: the same calls program
// built for each system, on one simulated device behind the Wine prefix's COM4, the two taking
// the port by turns so that both meet the machine in the same state.
#include "WindowsLibraryMeasurements.h"

#include "CallsProgram.h"
#include "DeviceProtocol.h"
#include "DeviceSimulator.h"
#include "WinePrefix.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

constexpr int kDelaysPerTurn = 10;

// One side: its calls program, its figures.
struct Side {
    std::unique_ptr<CallsProgram> calls;
    std::vector<double> *turnaroundsUs;
    std::vector<double> *cycleMs;
    std::vector<double> *delayMs;
    int *cycles;
};

CallsProgram::Result mustRun(CallsProgram &calls, const QString &command)
{
    const auto result = calls.run(command);
    if (!result)
        throw std::runtime_error(calls.problem().toStdString());
    return *result;
}

// Runs count Start cycles on the side's open port and reads each one's turnarounds back from
// the device's logs; a cycle whose bytes are not one whole cycle counts as broken. Unmeasured,
// they only warm up.
void runCycles(DeviceSimulator &device, Side &side, int count, int &broken, bool measured = true)
{
    for (int i = 0; i < count; ++i) {
        device.clearSent();
        device.clearReceived();
        const CallsProgram::Result cycle = mustRun(*side.calls, QStringLiteral("cycle"));
        // The last CMD_ACK may still be on its way.
        device.waitForReceived(std::size_t(2 + kStartSampleCount + 1), 1s);
        const auto sent = device.sent();
        const auto received = device.received();
        if (!measured)
            continue;
        bool whole = received.size() == std::size_t(2 + kStartSampleCount + 1) && sent.size() >= std::size_t(kStartSampleCount) &&
                     received[0].value == CMD_START && received[1].value == CMD_START;
        for (int n = 0; whole && n < kStartSampleCount; ++n)
            whole = received[2 + n].value == CMD_ACK && received[2 + n].at >= sent[n].at;
        if (!whole) {
            ++broken;
            continue;
        }
        for (int n = 0; n < kStartSampleCount; ++n)
            side.turnaroundsUs->push_back(std::chrono::duration<double, std::micro>(received[2 + n].at - sent[n].at).count());
        side.cycleMs->push_back(cycle.ms);
        ++*side.cycles;
    }
}

} // namespace

WindowsLibraryFigures measureWindowsLibrary(const std::string &windowsBin, const std::string &linuxCalls, int cycles,
                                            int block)
{
    WindowsLibraryFigures figures;
    const QString bin = QString::fromStdString(windowsBin);
    if (bin.isEmpty()) {
        figures.notMeasured = "no Windows build given (--windows-build DIR, or configure with -DVELORIN_WINDOWS_BUILD=DIR)";
        return figures;
    }
    for (const char *file : {"ELEXS.dll", "elexs-calls.exe"}) {
        if (!QFileInfo::exists(bin + QLatin1Char('/') + QLatin1String(file))) {
            figures.notMeasured = "no " + std::string(file) + " in " + windowsBin + " (scripts/build-windows-lib.sh)";
            return figures;
        }
    }
    WinePrefix prefix;
    const QString problem = prefix.create();
    if (!problem.isEmpty()) {
        figures.notMeasured = problem.toStdString();
        return figures;
    }
    try {
        DeviceSimulator device(prefix.dosDevice(QStringLiteral("com4")).toStdString());
        QProcessEnvironment linuxEnvironment = prefix.environment();
        linuxEnvironment.insert(QStringLiteral("ELEXS_COM4"), QString::fromStdString(device.linkPath()));
        Side windows{std::make_unique<CallsProgram>(WinePrefix::wine(), QStringList{bin + QStringLiteral("/elexs-calls.exe")},
                                                    prefix.environment()),
                     &figures.windowsTurnaroundsUs, &figures.windowsCycleMs, &figures.windowsDelayMs, &figures.windowsCycles};
        Side linux_{std::make_unique<CallsProgram>(QString::fromStdString(linuxCalls), QStringList{}, linuxEnvironment),
                    &figures.linuxTurnaroundsUs, &figures.linuxCycleMs, &figures.linuxDelayMs, &figures.linuxCycles};
        for (Side *side : {&windows, &linux_}) {
            if (!side->calls->launch())
                throw std::runtime_error(side->calls->problem().toStdString());
        }
        for (int done = 0; done < cycles; done += block) {
            const int count = std::min(block, cycles - done);
            for (Side *side : {&linux_, &windows}) {
                const CallsProgram::Result opened = mustRun(*side->calls, QStringLiteral("open COM4:38400,N,8,2"));
                if (opened.values != QList<int>{1})
                    throw std::runtime_error("the calls program could not open COM4: " + side->calls->problem().toStdString());
                device.waitForSlaveOpen(true, 5s);
                // A warm-up cycle: the first after an open pays for cold caches.
                runCycles(device, *side, 1, figures.brokenCycles, false);
                runCycles(device, *side, count, figures.brokenCycles);
                for (int i = 0; i < kDelaysPerTurn; ++i)
                    side->delayMs->push_back(mustRun(*side->calls, QStringLiteral("delay 1")).ms);
                mustRun(*side->calls, QStringLiteral("close"));
                device.waitForSlaveOpen(false, 5s);
            }
        }
        for (Side *side : {&windows, &linux_})
            side->calls->quit();
    } catch (const std::exception &e) {
        figures.notMeasured = e.what();
    }
    return figures;
}
