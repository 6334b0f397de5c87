// velorin-bench: what the program itself costs beside the 38400-baud line, measured against the
// device simulator on a pseudo-terminal, printed as one table.
#include "BenchPlace.h"
#include "BenchReport.h"
#include "BenchWindow.h"
#include "DeviceSimulator.h"
#include "MachineFacts.h"
#include "ProcessFigures.h"
#include "StartupProbe.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

namespace {

struct Plan {
    int turnaroundCycles;
    int pacedCycles;
    int cpuCycles;
    std::chrono::seconds polling;
    int startupRuns;
    int turnBlock; // exchanges in a row before the port changes hands
    int replugs;
};

constexpr Plan kFullPlan{100, 20, 20, std::chrono::seconds(30), 5, 10, 5};
constexpr Plan kQuickPlan{10, 5, 5, std::chrono::seconds(3), 2, 5, 2};

void usage(std::FILE *to, const char *program)
{
    std::fprintf(to,
                 "usage: %s [--quick]\n"
                 "Measures the program against the device simulator and prints one table.\n"
                 "  --quick  fewer cycles and 3 s of polling instead of 30 s, for a smoke run\n",
                 program);
}

void progress(const char *what)
{
    std::fprintf(stderr, "velorin-bench: %s\n", what);
}

BenchFigures measureAll(const BenchPlace &place, const Plan &plan)
{
    BenchFigures figures;
    {
        // The simulator's thread keeps a fine timer slack of its own, so the paced line that the
        // cycle is held against wakes on time.
        auto device = std::make_unique<devsim::DeviceSimulator>(place.link("COM4"));
        BenchWindow window(device->devicePath(), place.nowhere());
        progress("turnaround, reference client and program by turns");
        byTurns(*device, window, plan.turnaroundCycles, plan.turnBlock, figures.reference, figures.program);

        progress("Start cycles on the paced line, reference client by turns");
        device->setPaced(true);
        for (int done = 0; done < plan.pacedCycles; done += plan.turnBlock) {
            const int count = std::min(plan.turnBlock, plan.pacedCycles - done);
            window.releasePort();
            device->waitForSlaveOpen(false, std::chrono::seconds(2));
            runReferenceExchanges(*device, count, figures.pacedReference);
            window.reclaimPort();
            runPacedCycles(*device, window, count, figures.pacedCycles);
        }
        device->setPaced(false);

        progress("reconnect after a replug while Auto polls");
        measureReconnects(*device, window, plan.replugs, figures.reconnects);
    }
    progress("CPU per cycle and while polling");
    figures.cpu = measureCpu(place, plan.cpuCycles, plan.polling);
    figures.benchPeakKb = peakResidentKbOf(0).value_or(0);
    progress("start-up and memory");
    figures.startup = measureStartup(place, plan.startupRuns);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kStartupProbeFlag) == 0)
        return runStartupProbe(argc, argv);

    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout, argv[0]);
            return 0;
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            usage(stderr, argv[0]);
            return 2;
        }
    }

    // The figures are those of the window drawing offscreen, wherever the bench runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir links(QDir::tempPath() + QStringLiteral("/velorin-bench-XXXXXX"));
    if (!links.isValid()) {
        std::fprintf(stderr, "velorin-bench: cannot make a folder under %s for the device links\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    const BenchPlace place{QCoreApplication::applicationDirPath().toStdString(),
                           links.path().toStdString()};

    try {
        const std::string startedAt = utcNow();
        const std::string loadBefore = loadAverage();
        const BenchFigures figures = measureAll(place, quick ? kQuickPlan : kFullPlan);
        ResultTable table = makeTable(figures, BenchGoals{});
        table.setPreamble("Run " + startedAt + " on " + machineDescription() +
                          ", " + std::string(VELORIN_BENCH_BUILD_TYPE) + " build; 1-minute load average " + loadBefore + " before, " +
                          loadAverage() + " after" + (quick ? "; --quick: fewer cycles, 3 s of polling" : "") +
                          ".");
        std::cout << table.text() << std::flush;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "velorin-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
