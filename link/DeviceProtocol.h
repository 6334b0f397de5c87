#pragma once

#include "DeviceBytes.h"
#include "SerialLink.h"

#include <cstdint>
#include <functional>

// What the caller does with each value read: store, draw, show. It runs between the read and
// whatever the exchange sends next, so it must be quick.
using SampleWork = std::function<void(int position, int16_t value)>;

// TIMEINIT, CMD_START, a pause of kStartPauseMs, CMD_START, then for each of the
// kStartSampleCount positions from 0: read, work, CMD_ACK.
void runStartExchange(SerialLink &link, const SampleWork &work);

// CMD_BURST, then for positions 1 to kBurstSampleCount: read, work. Nothing is sent between the
// reads.
void runBurstExchange(SerialLink &link, const SampleWork &work);

// The crop's code kCropRepeatCount times in a row; nothing is read.
void runCropExchange(SerialLink &link, CropCode code);
