// velorin-bench: what the program itself costs beside the 38400-baud line, measured against the
// device simulator on a pseudo-terminal, printed as one table.
#include "MachineFacts.h"
#include "Measurements.h"
#include "Report.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

constexpr BenchPlan kFullPlan{100, 20, 20, std::chrono::seconds(30), 5, 10, 5, 1LL << 30, 120};
constexpr BenchPlan kQuickPlan{10, 5, 5, std::chrono::seconds(3), 2, 5, 2, 32LL << 20, 12};

void usage(std::FILE *to, const char *program)
{
    std::fprintf(to,
                 "usage: %s [--quick]\n"
                 "Measures the program against the device simulator and prints one table.\n"
                 "  --quick  fewer cycles and 3 s of polling instead of 30 s, for a smoke run\n",
                 program);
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
    const BenchPlace place{QCoreApplication::applicationDirPath().toStdString(), links.path().toStdString()};

    try {
        const std::string startedAt = utcNow();
        const std::string loadBefore = loadAverage();
        const BenchFigures figures = measureAll(place, quick ? kQuickPlan : kFullPlan);
        std::cout << reportText(figures, "Run " + startedAt + " on " + machineDescription() + ", " +
                                             VELORIN_BENCH_BUILD_TYPE + " build; 1-minute load average " +
                                             loadBefore + " before, " + loadAverage() + " after" +
                                             (quick ? "; --quick: fewer cycles, 3 s of polling" : "") + ".")
                  << std::flush;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "velorin-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
