/*
 * Splits one Start cycle by walking the device's two logs side by side. The counts are checked
 * first because the indexing relies on them, and a wrong command byte anywhere gives nothing
 * instead of partial figures.
 */
#include "CycleBreakdown.h"

using devsim::DeviceSimulator;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

} // namespace

std::optional<CycleBreakdown> breakDownCycle(const std::vector<devsim::SentByte> &sent,
                                             const std::vector<devsim::ReceivedByte> &received,
                                             Clock::time_point pressed, Clock::time_point returned)
{
    constexpr std::size_t start = DeviceSimulator::kStartSamples;
    constexpr std::size_t burst = DeviceSimulator::kBurstSamples;
    if (sent.size() != start + burst || received.size() != 2 + start + 1)
        return std::nullopt;
    const auto &firstStart = received[0];
    const auto &secondStart = received[1];
    const auto &burstCommand = received[2 + start];
    if (firstStart.value != DeviceSimulator::kCmdStart || secondStart.value != DeviceSimulator::kCmdStart ||
        burstCommand.value != DeviceSimulator::kCmdBurst)
        return std::nullopt;

    CycleBreakdown parts;
    parts.pauseMs = ms(secondStart.at - firstStart.at);
    // The moment of the command the next sample answers. With a command at 0 ms, its sample at 1.0
    // and the acknowledgement at 1.2, the device gets 1.0 ms, the turnaround 0.2, and asked moves
    // to 1.2.
    Clock::time_point asked = secondStart.at;
    for (std::size_t n = 0; n < start; ++n) {
        const auto &ack = received[2 + n];
        if (ack.value != DeviceSimulator::kCmdAck)
            return std::nullopt;
        parts.deviceMs += ms(sent[n].at - asked);
        parts.turnaroundsMs += ms(ack.at - sent[n].at);
        asked = ack.at;
    }
    parts.deviceMs += ms(sent[start + burst - 1].at - burstCommand.at);
    // 20 bytes have 19 gaps: 5.7 ms from first to last is 300 us a byte.
    parts.burstBytePeriodUs = ms(sent[start + burst - 1].at - sent[start].at) * 1000.0 / double(burst - 1);
    // What remains is the program's: 220 ms less a 200 ms pause and 13 ms of device time leaves 7
    // ms.
    parts.programMs = ms(returned - pressed) - parts.pauseMs - parts.deviceMs;
    return parts;
}
