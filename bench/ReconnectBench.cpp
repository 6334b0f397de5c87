#include "ReconnectBench.h"

#include <QCoreApplication>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for a few polling cycles on the dead line, so the library is well into retrying.
constexpr auto kAway = 700ms;
constexpr auto kLongestWait = 5s;

// Serves the window's events (its polling ticks) until done() or the time is up.
template <typename Done>
bool serveUntil(Clock::time_point deadline, Done done)
{
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

void measureReconnects(devsim::DeviceSimulator &device, BenchWindow &window, int count,
                       ReconnectFigures &figures)
{
    window.pressAuto();
    for (int i = 0; i < count; ++i) {
        device.unplug();
        serveUntil(Clock::now() + kAway, [] { return false; });
        device.replug();
        const auto back = Clock::now();
        device.clearSent();
        if (!serveUntil(back + kLongestWait, [&] { return device.sentCount() > 0 && !device.sent().empty(); })) {
            ++figures.neverBack;
            continue;
        }
        figures.backMs.push_back(std::chrono::duration<double, std::milli>(device.sent().front().at - back).count());
    }
}
