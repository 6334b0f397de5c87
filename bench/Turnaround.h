#pragma once

#include "DeviceSimulator.h"

#include <optional>
#include <vector>

// How long the program on the other end took over each sample of one start exchange: from the
// device's write of sample n to the arrival of the CMD_ACK that answers it, in microseconds.
// The logs hold one exchange (the device's logs cleared before it); sample n pairs with the
// n-th CMD_ACK after the second CMD_START. Nothing when the logs are not one whole exchange.
std::optional<std::vector<double>> startTurnaroundsUs(const std::vector<devsim::SentByte> &sent,
                                                      const std::vector<devsim::ReceivedByte> &received);
