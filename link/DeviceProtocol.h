#pragma once

#include "SerialLink.h"

#include <cstdint>
#include <functional>

// Command bytes of the measuring device.
enum : int16_t {
    CMD_ACK = 0,
    CMD_START = 1,
    CMD_BURST = 3,
};

// Crop codes: one byte each, sent in the crop exchange.
enum CropCode : int16_t {
    CROP_BARLEY = 10,
    CROP_WHEAT = 20,
    CROP_RYE = 30,
    CROP_OATS = 40,
    CROP_PEA = 50,
};

constexpr int kStartSampleCount = 23;  // positions 0..22
constexpr int kBurstSampleCount = 20;  // positions 1..20
constexpr int kCropRepeatCount = 23;
constexpr double kStartPauseMs = 200.0;

// What the caller does with each value read: store, draw, show. It runs between the read and
// whatever the exchange sends next, so it must be quick.
using SampleWork = std::function<void(int position, int16_t value)>;

// TIMEINIT, CMD_START, a pause of 200, CMD_START, then for positions 0..22: read, work, CMD_ACK.
void runStartExchange(SerialLink &link, const SampleWork &work);

// CMD_BURST, then for positions 1..20: read, work. Nothing is sent between the reads.
void runBurstExchange(SerialLink &link, const SampleWork &work);

// The crop's code 23 times in a row; nothing is read.
void runCropExchange(SerialLink &link, CropCode code);
