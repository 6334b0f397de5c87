#pragma once

// The measuring device's protocol in bytes and counts, and nothing else: the one place they are
// written, for the program's exchanges (DeviceProtocol.h), the line log's reader (linelog), the
// device simulator (devsim) and velorin-bench. Plain constants; no Qt, no serial link.
//
//   start: TIMEINIT, CMD_START, a pause of kStartPauseMs, CMD_START, then kStartSampleCount
//          times a sample read and CMD_ACK;
//   burst: CMD_BURST, then kBurstSampleCount samples read, nothing sent between them;
//   crop:  the crop's code kCropRepeatCount times in a row, then a burst.

#include <cstdint>

// Command bytes of the measuring device.
enum : std::int16_t {
    CMD_ACK = 0,
    CMD_START = 1,
    CMD_BURST = 3,
};

// Crop codes: one byte each, sent in the crop exchange.
enum CropCode : std::int16_t {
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
