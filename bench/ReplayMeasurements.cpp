#include "ReplayMeasurements.h"

#include "BenchWindow.h"
#include "DeviceSimulator.h"
#include "ReplayPlayer.h"
#include "ReplayScript.h"

#include "LineLog.h"

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An operator who clicks every five seconds: the session's exchanges would fill ten minutes.
constexpr double kClickEverySeconds = 5.0;
constexpr int kLateEvery = 10; // every tenth click is a Start cycle with a late answer
constexpr auto kUnpluggedFor = 400ms;

// One exchange as the comparison sees it: its kind and every value read, -1 for none.
struct Seen {
    std::string kind;
    std::vector<int> values;
    bool missing = false;
    friend bool operator==(const Seen &a, const Seen &b) { return a.kind == b.kind && a.values == b.values; }
};

std::vector<Seen> exchangesOf(const std::string &log)
{
    std::vector<Seen> seen;
    linelog::readExchanges({log}, [&](linelog::Item &&item) {
        const auto *exchange = std::get_if<linelog::Exchange>(&item);
        if (!exchange)
            return;
        Seen one{linelog::kindName(exchange->kind), {}, exchange->missing > 0};
        for (const auto &value : exchange->start)
            one.values.push_back(value.value_or(-2));
        for (const auto &value : exchange->burst)
            one.values.push_back(value.value_or(-2));
        seen.push_back(std::move(one));
    }, [](const std::string &, std::uint64_t, const std::string &) {});
    return seen;
}

// The clicks of the session, timed; faults only while recording (the replay has them from the
// log). The pauses around the pulled cable are the same in both runs.
double runSession(BenchWindow &window, devsim::DeviceSimulator *faults, int exchanges)
{
    Velorin &w = window.window();
    QPushButton *const crops[] = {w.cropButton(CROP_BARLEY), w.cropButton(CROP_WHEAT), w.cropButton(CROP_RYE),
                                  w.cropButton(CROP_OATS), w.cropButton(CROP_PEA)};
    const auto began = Clock::now();
    for (int i = 0; i < exchanges; ++i) {
        if (i == exchanges / 2) {
            if (faults)
                faults->unplug();
            window.pressStart(); // on the pulled cable
            std::this_thread::sleep_for(kUnpluggedFor);
            if (faults)
                faults->replug();
            std::this_thread::sleep_for(kUnpluggedFor); // the library looks again every 200 ms
            continue;
        }
        if (i % 3 == 0) {
            if (faults && i % kLateEvery == 0)
                faults->answerOneStartSampleLate(5 + i % 17, 250ms);
            window.pressStart();
        } else {
            crops[i % 5]->click();
            w.pollTimer()->stop(); // a crop button turns Auto on; this session has no polling
        }
        BenchWindow::settle();
    }
    return std::chrono::duration<double>(Clock::now() - began).count();
}

} // namespace

ReplayFigures measureReplay(const std::string &linkFolder, int exchanges)
{
    ReplayFigures figures;
    figures.clickEverySeconds = kClickEverySeconds;
    const std::string recorded = linkFolder + "/replay-recorded.log";
    const std::string replayed = linkFolder + "/replay-replayed.log";
    const std::string link = linkFolder + "/COM4-replay";
    const QByteArray traceBefore = qgetenv("ELEXS_TRACE");
    const bool traceWasSet = qEnvironmentVariableIsSet("ELEXS_TRACE");

    {
        qputenv("ELEXS_TRACE", QByteArray::fromStdString(recorded));
        devsim::DeviceSimulator device(link);
        std::vector<uint8_t> values;
        for (int v = 0; v < 256; ++v)
            values.push_back(uint8_t(v));
        device.useValues(values);
        BenchWindow window(device.devicePath(), linkFolder + "/no-device");
        figures.liveSeconds = runSession(window, &device, exchanges);
    }
    {
        const std::vector<std::string> files{recorded};
        const devsim::ReplayScript script = devsim::loadReplayScript(files, {}, {});
        qputenv("ELEXS_TRACE", QByteArray::fromStdString(replayed));
        devsim::DeviceSimulator device(link);
        devsim::ReplaySettings settings;
        settings.speed = 0;
        devsim::ReplayPlayer player(device, script, settings);
        BenchWindow window(device.devicePath(), linkFolder + "/no-device");
        figures.replaySeconds = runSession(window, nullptr, exchanges);
    }
    if (traceWasSet)
        qputenv("ELEXS_TRACE", traceBefore);
    else
        qunsetenv("ELEXS_TRACE");

    const std::vector<Seen> before = exchangesOf(recorded);
    const std::vector<Seen> after = exchangesOf(replayed);
    figures.exchanges = int(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        figures.spoiledRecorded += before[i].missing;
        figures.identical += i < after.size() && before[i] == after[i];
    }
    if (after.size() != before.size())
        std::fprintf(stderr, "velorin-bench: the replay ran %zu exchanges, the recording %zu\n", after.size(), before.size());
    return figures;
}
