#pragma once

#include "DeviceSimulator.h"

#include <chrono>
#include <optional>

// One Start cycle split, from the device's logs, into whose time it was:
//   pause:   from the first CMD_START to the second, as the device received them;
//   device:  the device's own time: from each command to the sample that answers it, and from
//            the first sample of the burst to its last (the pacing of its bytes);
//   program: the rest of the cycle, press to return: up to the first byte, from each sample
//            to its acknowledgement, the grid before CMD_BURST, and after the last sample.
// Milliseconds. Also the part of program time that lies between each start sample and its
// CMD_ACK (the pseudo-terminal's transport both ways included), and the mean spacing of the burst's bytes as the device wrote them, against
// which its pacing (kBytePeriod) can be checked.
struct CycleBreakdown {
    double pauseMs = 0;
    double deviceMs = 0;
    double programMs = 0;
    double turnaroundsMs = 0;
    double burstBytePeriodUs = 0;
};

// sent and received hold one whole Start cycle (23 + 20 bytes sent, 26 received); nothing
// otherwise.
std::optional<CycleBreakdown> breakDownCycle(const std::vector<devsim::SentByte> &sent,
                                             const std::vector<devsim::ReceivedByte> &received,
                                             std::chrono::steady_clock::time_point pressed,
                                             std::chrono::steady_clock::time_point returned);
