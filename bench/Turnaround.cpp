/*
 * Turns the two logs of one start exchange into a delay per sample, pairing by position alone: the
 * n-th sent byte goes with the n-th received byte after the two start commands. One mismatch gives
 * up the whole exchange.
 */
#include "Turnaround.h"

using devsim::DeviceSimulator;

std::optional<std::vector<double>> startTurnaroundsUs(const std::vector<devsim::SentByte> &sent,
                                                      const std::vector<devsim::ReceivedByte> &received)
{
    const std::size_t samples = DeviceSimulator::kStartSamples;
    if (received.size() < 2 + samples || sent.size() < samples)
        return std::nullopt;
    if (received[0].value != DeviceSimulator::kCmdStart || received[1].value != DeviceSimulator::kCmdStart)
        return std::nullopt;

    std::vector<double> turnarounds;
    turnarounds.reserve(samples);
    for (std::size_t n = 0; n < samples; ++n) {
        const devsim::ReceivedByte &ack = received[2 + n];
        // An acknowledgement stamped before its sample cannot answer it, so the pairing does not
        // hold.
        if (ack.value != DeviceSimulator::kCmdAck || ack.at < sent[n].at)
            return std::nullopt;
        turnarounds.push_back(std::chrono::duration<double, std::micro>(ack.at - sent[n].at).count());
    }
    return turnarounds;
}
