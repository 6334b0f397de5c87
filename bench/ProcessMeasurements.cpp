// The figures of programs that the bench starts as processes of their own: the device in
// velorin-devsim while the bench's CPU is counted, and fresh start-ups of velorin and of the
// bench itself as the start-up probe.
#include "Measurements.h"

#include "BenchWindow.h"
#include "ChildProgram.h"
#include "DeviceSimulator.h"
#include "MachineFacts.h"
#include "StartUp.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The bench's moment just before it started the probe, in nanoseconds on its steady clock.
constexpr const char *kLaunchTimeVariable = "VELORIN_BENCH_LAUNCHED_AT_NS";
constexpr int kCpuWarmUpCycles = 2;
// How long velorin runs with its window shown before its peak memory is read.
constexpr auto kSettleTime = 1s;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Starts child and gives the moment just before; with launchTimeVariable, that moment is also
// handed to the child. Throws std::runtime_error when it does not start.
Clock::time_point launch(ChildProgram &child, const char *launchTimeVariable = nullptr)
{
    const Clock::time_point launchedAt = Clock::now();
    if (launchTimeVariable) {
        QProcessEnvironment environment = child.processEnvironment();
        environment.insert(QString::fromLatin1(launchTimeVariable),
                           QString::number(std::chrono::nanoseconds(launchedAt.time_since_epoch()).count()));
        child.setProcessEnvironment(environment);
    }
    if (!child.launch())
        throw std::runtime_error("cannot start " + child.program().toStdString() + ": " +
                                 child.errorString().toStdString());
    return launchedAt;
}

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

QProcessEnvironment programEnvironment(const BenchPlace &place, const std::string &com4)
{
    return ChildProgram::velorinEnvironment(qs(com4), qs(place.nowhere()));
}

void measureVelorin(const BenchPlace &place, devsim::DeviceSimulator &device, StartupFigures &figures)
{
    ChildProgram velorin(qs(place.program("velorin")), {}, programEnvironment(place, device.devicePath()));
    velorin.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    velorin.setStandardErrorFile(QProcess::nullDevice());
    const int opensBefore = device.slaveOpenCount();
    const Clock::time_point launchedAt = launch(velorin);
    if (!device.waitForSlaveOpen(true, 10s) || device.slaveOpenCount() == opensBefore)
        throw std::runtime_error("velorin (" + velorin.program().toStdString() + ") never opened the simulated COM4");
    figures.velorinPortOpenMs.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - launchedAt).count());

    std::this_thread::sleep_for(kSettleTime);
    if (const auto peak = peakResidentKbOf(pid_t(velorin.processId())))
        figures.velorinPeakKb = std::max(figures.velorinPeakKb, *peak);
    velorin.stop();
    device.waitForSlaveOpen(false, 2s);
}

void measureProbe(const BenchPlace &place, devsim::DeviceSimulator &device, StartupFigures &figures)
{
    ChildProgram probe(qs(place.program("velorin-bench")), {QString::fromLatin1(kStartupProbeFlag)},
                       programEnvironment(place, device.devicePath()));
    probe.setStandardErrorFile(QProcess::nullDevice());
    launch(probe, kLaunchTimeVariable);
    const auto line = probe.lineWithin(15s);
    double exposed = 0, loaded = 0;
    if (!line || std::sscanf(line->constData(), "startup-probe exposed-ms=%lf loaded-ms=%lf", &exposed, &loaded) != 2)
        throw std::runtime_error("the start-up probe (" + probe.program().toStdString() + " " +
                                 kStartupProbeFlag + ") gave no figures");
    figures.probeExposedMs.push_back(exposed);
    figures.probeLoadedMs.push_back(loaded);
    probe.waitForFinished(5000);
    device.waitForSlaveOpen(false, 2s);
}

long long nowNs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Time since this process's launch: the bench's moment before the fork, on the bench's steady
// clock, when it was handed down; run by hand, the kernel's record of the process's start.
class SinceLaunch {
public:
    SinceLaunch()
    {
        if (const char *text = std::getenv(kLaunchTimeVariable)) {
            char *end = nullptr;
            const long long launched = std::strtoll(text, &end, 10);
            if (end != text && *end == '\0') {
                m_origin = launched;
                return;
            }
        }
        m_clock = CLOCK_BOOTTIME;
        m_origin = processStartBoottimeNs().value_or(nowNs(CLOCK_BOOTTIME));
    }
    double elapsedMs() const { return double(nowNs(m_clock) - m_origin) / 1e6; }

private:
    clockid_t m_clock = CLOCK_MONOTONIC; // what the bench's steady clock reads
    long long m_origin = 0;
};

// Notes the first expose of any window of the application: the moment the window is on screen.
class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(const SinceLaunch &clock) : m_clock(clock) {}
    std::optional<double> exposedMs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && !exposedMs) {
            const auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed()) {
                exposedMs = m_clock.elapsedMs();
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        }
        return false;
    }

private:
    const SinceLaunch &m_clock;
};

} // namespace

// Throws std::runtime_error when the simulator cannot be started or the port does not open.
CpuFigures measureCpu(const BenchPlace &place, int cycles, std::chrono::seconds polling)
{
    const std::string link = place.link("COM4-cpu");
    ChildProgram device(qs(place.program("velorin-devsim")), {"--link", qs(link), "--pace"},
                        QProcessEnvironment::systemEnvironment());
    device.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launch(device);
    // It prints the terminal's name once the link is in place.
    if (!device.lineWithin(5s))
        throw std::runtime_error("velorin-devsim did not start (" + device.program().toStdString() + ")");

    CpuFigures figures;
    BenchWindow window(link, place.nowhere());
    for (int i = 0; i < kCpuWarmUpCycles; ++i) {
        window.pressStart();
        window.settle();
    }

    const double cpuBefore = processCpuSeconds();
    const CpuSplit splitBefore = processCpuSplit();
    const auto wallBefore = Clock::now();
    for (int i = 0; i < cycles; ++i) {
        window.pressStart();
        window.settle();
    }
    figures.cycles = cycles;
    figures.cpuMsPerCycle = (processCpuSeconds() - cpuBefore) * 1000.0 / cycles;
    const CpuSplit splitAfter = processCpuSplit();
    figures.userMsPerCycle = (splitAfter.user - splitBefore.user) * 1000.0 / cycles;
    figures.systemMsPerCycle = (splitAfter.system - splitBefore.system) * 1000.0 / cycles;
    figures.wallMsPerCycle = secondsBetween(wallBefore, Clock::now()) * 1000.0 / cycles;

    QObject::connect(window.window().pollTimer(), &QTimer::timeout, [&] { ++figures.pollingTicks; });
    QEventLoop loop;
    QTimer::singleShot(polling, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    const double pollCpuBefore = processCpuSeconds();
    const auto pollWallBefore = Clock::now();
    window.pressAuto();
    loop.exec();
    figures.pollingSeconds = secondsBetween(pollWallBefore, Clock::now());
    figures.pollingCpuShare = (processCpuSeconds() - pollCpuBefore) / figures.pollingSeconds;
    return figures;
}

// Throws std::runtime_error when a program does not start or never opens the port.
StartupFigures measureStartup(const BenchPlace &place, int runs)
{
    devsim::DeviceSimulator device(place.link("COM4-startup"));
    StartupFigures figures;
    for (int i = 0; i < runs; ++i) {
        measureVelorin(place, device, figures);
        measureProbe(place, device, figures);
    }
    return figures;
}

int runStartupProbe(int argc, char **argv)
{
    const SinceLaunch sinceLaunch;
    // From here on the same steps as velorin's main.
    QApplication app(argc, argv);
    describeApplication();
    ExposeWatch watch(sinceLaunch);
    app.installEventFilter(&watch);

    ElexsLibrary link;
    bool told = false;
    double loadedMs = 0;
    // A modal box would wait for a click that never comes.
    const auto window = startVelorin(
        link, [&](const QString &) { told = true; }, [&] { loadedMs = sinceLaunch.elapsedMs(); });
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();

    if (!watch.exposedMs) {
        std::fprintf(stderr, "startup probe: the window was never exposed\n");
        return 1;
    }
    if (told) {
        std::fprintf(stderr, "startup probe: the window could not open its port\n");
        return 1;
    }
    std::printf("startup-probe exposed-ms=%.3f loaded-ms=%.3f\n", *watch.exposedMs, loadedMs);
    std::fflush(stdout);
    return 0;
}
