/*
 * Runs the device's exchanges at a fixed length: a read of -1 goes to work like any other value
 * and ends nothing.
 */
#include "DeviceProtocol.h"

void runStartExchange(SerialLink &link, const SampleWork &work)
{
    link.timeInit();
    link.sendByte(CMD_START);
    link.delay(kStartPauseMs);
    link.sendByte(CMD_START);
    for (int position = 0; position < kStartSampleCount; ++position) {
        const int16_t value = link.readByte();
        work(position, value);
        // Sent only after work returns, so a slow work delays the acknowledgement.
        link.sendByte(CMD_ACK);
    }
}

void runBurstExchange(SerialLink &link, const SampleWork &work)
{
    link.sendByte(CMD_BURST);
    for (int position = 1; position <= kBurstSampleCount; ++position)
        work(position, link.readByte());
}

void runCropExchange(SerialLink &link, CropCode code)
{
    for (int i = 0; i < kCropRepeatCount; ++i)
        link.sendByte(code);
}
