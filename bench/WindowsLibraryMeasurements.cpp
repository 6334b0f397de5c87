// The Windows library's turnaround under Wine beside the Linux library's: the same calls program
// built for each system, on one simulated device behind the Wine prefix's COM4, the two taking
// the port by turns so that both meet the machine in the same state; a plain Win32 client takes
// its turn too, to tell what of the Windows figure is Wine's and what the library's.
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
constexpr int kAdapterCyclesPerTurn = 2;

// Where a run of cycles goes; turnarounds and the count may be left out.
struct CycleTally {
    std::vector<double> *turnaroundsUs;
    std::vector<double> *cycleMs;
    int *cycles;
};

// One side: its calls program, its figures.
struct Side {
    std::unique_ptr<CallsProgram> calls;
    CycleTally bare;
    std::vector<double> *delayMs;
    std::vector<double> *adapterCycleMs; // one for each of kAdapterLatenciesMs
};

CallsProgram::Result mustRun(CallsProgram &calls, const QString &command)
{
    const auto result = calls.run(command);
    if (!result)
        throw std::runtime_error(calls.problem().toStdString());
    return *result;
}

// Runs count Start cycles (or start exchanges: command "start") on the side's open port and
// reads each one's turnarounds back from the device's logs; one whose bytes are not one whole
// cycle or exchange counts as broken. Unmeasured, they only warm up.
void runCycles(DeviceSimulator &device, CallsProgram &calls, const CycleTally &tally, int count, int &broken,
               bool measured = true, const QString &command = QStringLiteral("cycle"))
{
    const std::size_t programBytes = 2 + kStartSampleCount + (command == QLatin1String("cycle") ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        device.clearSent();
        device.clearReceived();
        const CallsProgram::Result cycle = mustRun(calls, command);
        // The last CMD_ACK may still be on its way.
        device.waitForReceived(programBytes, 1s);
        const auto sent = device.sent();
        const auto received = device.received();
        if (!measured)
            continue;
        bool whole = received.size() == programBytes && sent.size() >= std::size_t(kStartSampleCount) &&
                     received[0].value == CMD_START && received[1].value == CMD_START;
        for (int n = 0; whole && n < kStartSampleCount; ++n)
            whole = received[2 + n].value == CMD_ACK && received[2 + n].at >= sent[n].at;
        if (!whole) {
            ++broken;
            continue;
        }
        for (int n = 0; tally.turnaroundsUs && n < kStartSampleCount; ++n)
            tally.turnaroundsUs->push_back(std::chrono::duration<double, std::micro>(received[2 + n].at - sent[n].at).count());
        tally.cycleMs->push_back(cycle.ms);
        if (tally.cycles)
            ++*tally.cycles;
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
                     {&figures.windowsTurnaroundsUs, &figures.windowsCycleMs, &figures.windowsCycles}, &figures.windowsDelayMs,
                     figures.windowsAdapterCycleMs};
        Side linux_{std::make_unique<CallsProgram>(QString::fromStdString(linuxCalls), QStringList{}, linuxEnvironment),
                    {&figures.linuxTurnaroundsUs, &figures.linuxCycleMs, &figures.linuxCycles}, &figures.linuxDelayMs,
                    figures.linuxAdapterCycleMs};
        for (Side *side : {&windows, &linux_}) {
            if (!side->calls->launch())
                throw std::runtime_error(side->calls->problem().toStdString());
        }
        // The yardstick: a plain Win32 client under the same Wine, by turns with the two.
        std::unique_ptr<CallsProgram> reference;
        const QString referenceClient = bin + QStringLiteral("/reference-client.exe");
        if (!QFileInfo::exists(referenceClient))
            figures.referenceNotMeasured = "no reference-client.exe in " + windowsBin + " (scripts/build-windows-lib.sh)";
        else
            reference = std::make_unique<CallsProgram>(WinePrefix::wine(), QStringList{referenceClient}, prefix.environment());
        if (reference && !reference->launch())
            throw std::runtime_error(reference->problem().toStdString());
        for (int done = 0; done < cycles; done += block) {
            const int count = std::min(block, cycles - done);
            for (Side *side : {&linux_, &windows}) {
                const CallsProgram::Result opened = mustRun(*side->calls, QStringLiteral("open COM4:38400,N,8,2"));
                if (opened.values != QList<int>{1})
                    throw std::runtime_error("the calls program could not open COM4: " + side->calls->problem().toStdString());
                device.waitForSlaveOpen(true, 5s);
                // A warm-up cycle: the first after an open pays for cold caches.
                runCycles(device, *side->calls, side->bare, 1, figures.brokenCycles, false);
                runCycles(device, *side->calls, side->bare, count, figures.brokenCycles);
                for (int i = 0; i < 2; ++i) {
                    device.setAdapterLatency(std::chrono::milliseconds(WindowsLibraryFigures::kAdapterLatenciesMs[i]));
                    runCycles(device, *side->calls, {nullptr, &side->adapterCycleMs[i], nullptr}, kAdapterCyclesPerTurn,
                              figures.brokenCycles);
                }
                device.setAdapterLatency(0ms);
                for (int i = 0; i < kDelaysPerTurn; ++i)
                    side->delayMs->push_back(mustRun(*side->calls, QStringLiteral("delay 1")).ms);
                mustRun(*side->calls, QStringLiteral("close"));
                device.waitForSlaveOpen(false, 5s);
            }
            if (reference) {
                if (mustRun(*reference, QStringLiteral("open COM4:38400,N,8,2")).values != QList<int>{1})
                    throw std::runtime_error("the reference client could not open COM4: " + reference->problem().toStdString());
                device.waitForSlaveOpen(true, 5s);
                const CycleTally tally{&figures.referenceTurnaroundsUs, &figures.referenceExchangeMs, &figures.referenceExchanges};
                runCycles(device, *reference, tally, 1, figures.brokenCycles, false, QStringLiteral("start"));
                runCycles(device, *reference, tally, count, figures.brokenCycles, true, QStringLiteral("start"));
                mustRun(*reference, QStringLiteral("close"));
                device.waitForSlaveOpen(false, 5s);
            }
        }
        for (Side *side : {&windows, &linux_})
            side->calls->quit();
        if (reference)
            reference->quit();
    } catch (const std::exception &e) {
        figures.notMeasured = e.what();
    }
    return figures;
}
