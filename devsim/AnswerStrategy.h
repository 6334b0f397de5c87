#pragma once

#include "LineSettings.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace devsim {

// What an answer strategy may do to the line. Only valid inside the strategy's own calls, which
// run on the device's thread while it holds the device.
class DeviceLine {
public:
    // Puts value on the line at due (or at once when due has passed), after what is queued.
    virtual void send(uint8_t value, std::chrono::steady_clock::time_point due) = 0;
    // Pulls the plug now, as unplug() does; replug() from another thread brings it back.
    virtual void pullPlug() = 0;
    // Stops reading the line, as setReading(false) does.
    virtual void stopReading() = 0;
    // The frame the program set on its port; empty when it cannot be read.
    virtual std::optional<LineSettings> settings() const = 0;

protected:
    ~DeviceLine() = default;
};

// Another way of answering the program than the device's own rules: a recorded device played
// back. Its calls hold the device, so they must not call the DeviceSimulator, only the line.
class AnswerStrategy {
public:
    virtual ~AnswerStrategy() = default;
    // A byte came from the program at the given time.
    virtual void received(uint8_t byte, std::chrono::steady_clock::time_point at, DeviceLine &line) = 0;
    // The program opened the port (its settings may not be set yet: look at the next byte).
    virtual void opened() {}
};

} // namespace devsim
