// velorin-bench: what the program itself costs beside the 38400-baud line, measured against the
// device simulator on a pseudo-terminal, printed as one table.
#include "MachineFacts.h"
#include "Measurements.h"
#include "Report.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <iostream>

namespace {

// The values are positional, so they must keep the order of BenchPlan's members. polling's count
// is printed as seconds in the help and the report, so it has to stay a std::chrono::seconds.
constexpr BenchPlan kFullPlan{100, 20, 20, std::chrono::seconds(30), 5, 10, 5, 1LL << 30, 120, 21, 300};
constexpr BenchPlan kQuickPlan{10, 5, 5, std::chrono::seconds(3), 2, 5, 2, 32LL << 20, 12, 3, 50};

} // namespace

// Parses the command line twice: once before any application object exists, to catch errors and
// the probe, then again through the QApplication. Exits with 2 for a bad command line, 1 when the
// folder or the measuring fails, 0 once the table is out.
int main(int argc, char **argv)
{
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Measures the program against the device simulator and prints one table."));
    options.addHelpOption();
    const QCommandLineOption quick(QStringLiteral("quick"),
                                   QStringLiteral("Fewer cycles and %1 s of polling instead of %2 s, for a smoke run.")
                                       .arg(kQuickPlan.polling.count())
                                       .arg(kFullPlan.polling.count()));
    // The bench starts itself with this to time a start-up; not for people.
    QCommandLineOption probe(QString::fromLatin1(kStartupProbeFlag).mid(2));
    // The option's name is the flag without its dashes, as QCommandLineOption wants it: mid(2)
    // turns "--startup-probe" into "startup-probe".
    probe.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption windowsBuild(
        QStringLiteral("windows-build"),
        QStringLiteral("The Windows library's build folder (scripts/build-windows-lib.sh), for its turnaround under Wine "
                       "beside the Linux library's (default: %1).")
            .arg(QStringLiteral(VELORIN_WINDOWS_BUILD).isEmpty() ? QStringLiteral("none, not measured")
                                                                  : QStringLiteral(VELORIN_WINDOWS_BUILD)),
        QStringLiteral("DIR"), QStringLiteral(VELORIN_WINDOWS_BUILD));
    options.addOption(quick);
    options.addOption(windowsBuild);
    options.addOption(probe);
    // Built by hand from argv, because QCoreApplication::arguments() needs an application object.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Unlike process(), parse() neither exits nor acts on --help, so it can run this early.
    if (!options.parse(arguments)) {
        std::fprintf(stderr, "velorin-bench: %s\nTry velorin-bench --help.\n", qPrintable(options.errorText()));
        return 2;
    }
    // The probe builds its application itself, exactly as velorin's main does.
    if (options.isSet(probe))
        return runStartupProbe(argc, argv);

    // The figures are those of the window drawing offscreen, wherever the bench runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    options.process(app); // --help and --help-all print and exit here
    // Both plans have static storage, so the reference stays good until the end of main.
    const BenchPlan &plan = options.isSet(quick) ? kQuickPlan : kFullPlan;

    // Removes itself when main returns; it must outlive measureAll, since place holds only its
    // path.
    QTemporaryDir links(QDir::tempPath() + QStringLiteral("/velorin-bench-XXXXXX"));
    if (!links.isValid()) {
        std::fprintf(stderr, "velorin-bench: cannot make a folder under %s for the device links\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    // A relative Windows build folder is made absolute: "win/bin" given in /work becomes
    // "/work/win/bin". An empty one stays empty, because QDir would take it for the current
    // directory.
    const BenchPlace place{QCoreApplication::applicationDirPath().toStdString(), links.path().toStdString(),
                           options.value(windowsBuild).isEmpty()
                               ? std::string()
                               : QDir(options.value(windowsBuild)).absolutePath().toStdString()};

    try {
        const std::string startedAt = utcNow();
        // Read before measuring; the "after" figure is read while the report is put together, once
        // measureAll has returned.
        const std::string loadBefore = loadAverage();
        const BenchFigures figures = measureAll(place, plan);
        const std::string quickNote = options.isSet(quick)
            ? "; --quick: fewer cycles, " + std::to_string(plan.polling.count()) + " s of polling"
            : std::string();
        std::cout << reportText(figures, "Run " + startedAt + " on " + machineDescription() + ", " +
                                             VELORIN_BENCH_BUILD_TYPE + " build; 1-minute load average " +
                                             loadBefore + " before, " + loadAverage() + " after" + quickNote + ".")
                  << std::flush;
    } catch (const std::exception &e) {
        // An exception from measureAll skips the report, so no partial table is printed.
        std::fprintf(stderr, "velorin-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
