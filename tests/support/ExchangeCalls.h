#pragma once

// The program's exchanges with the device as lists of calls on the serial link, named as the
// library's trace names them ("SENDBYTE 1", "READBYTE", "DELAY 200"): what a RecordingLink logs
// and, with the results left off, what the trace file lists.

#include "DeviceProtocol.h"

#include <QString>
#include <QStringList>

// The device's own numbers. The tests build what they expect from the program's constants, so
// this is what keeps a wrong constant from passing them.
static_assert(CMD_ACK == 0 && CMD_START == 1 && CMD_BURST == 3,
              "the device's command bytes are 0 (acknowledge), 1 (start) and 3 (burst)");
static_assert(kStartSampleCount == 23 && kBurstSampleCount == 20 && kCropRepeatCount == 23,
              "the device sends 23 start samples and bursts of 20, and takes a crop code 23 times");
static_assert(kStartPauseMs == 200.0, "the device wants 200 ms between the two start commands");
static_assert(CROP_BARLEY == 10 && CROP_WHEAT == 20 && CROP_RYE == 30 && CROP_OATS == 40 && CROP_PEA == 50,
              "the device's crop codes");

// The calls, times times over.
inline QStringList repeated(const QStringList &calls, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out << calls;
    return out;
}

inline QString sendCall(int value)
{
    return QStringLiteral("SENDBYTE %1").arg(value);
}

// The burst exchange that ends the Start cycle and every crop command.
inline QStringList burstCalls()
{
    return QStringList{sendCall(CMD_BURST)} + repeated({QStringLiteral("READBYTE")}, kBurstSampleCount);
}

inline QStringList startCycleCalls()
{
    const QStringList wake{QStringLiteral("TIMEINIT"), sendCall(CMD_START),
                           QStringLiteral("DELAY %1").arg(kStartPauseMs), sendCall(CMD_START)};
    return wake + repeated({QStringLiteral("READBYTE"), sendCall(CMD_ACK)}, kStartSampleCount)
        + burstCalls();
}

inline QStringList cropCalls(CropCode code)
{
    return repeated({sendCall(code)}, kCropRepeatCount) + burstCalls();
}
