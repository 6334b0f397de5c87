#pragma once

// The simulated device answering as a recorded one did: each command the program sends is
// matched against the commands of the line log, and answered with the values, silences, late
// bytes, lost and stuck spells the log shows after it. See velorin-devsim(1) for the policy.

#include "AnswerStrategy.h"
#include "ReplayScript.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

class DeviceSimulator;

struct ReplaySettings {
    // The pace of the answers against the log's: 2 answers twice as fast; 0 at once. Silences
    // (the program's read wait) and the lengths of lost and stuck spells are never scaled.
    double speed = 1.0;
    // At the end of the log, play it again from the start instead of falling silent.
    bool loop = false;
    // One message for the operator, without the program's name.
    std::function<void(const std::string &)> tell;
    // The device was plugged in again on a new terminal (its path).
    std::function<void(const std::string &)> replugged;
};

class ReplayPlayer final : public AnswerStrategy {
public:
    // Starts answering for device, from the first command of script; both must outlive it.
    ReplayPlayer(DeviceSimulator &device, const ReplayScript &script, ReplaySettings settings);
    // Stops answering: the device falls back to its own rules.
    ~ReplayPlayer() override;
    ReplayPlayer(const ReplayPlayer &) = delete;
    ReplayPlayer &operator=(const ReplayPlayer &) = delete;

    void received(uint8_t byte, std::chrono::steady_clock::time_point at, DeviceLine &line) override;
    void opened() override;

    // True once the last command of the log was answered and what followed it played out (the
    // program given time to read the last answers); never with loop. Waits up to timeout.
    bool waitUntilFinished(std::chrono::milliseconds timeout);

    struct Figures {
        std::size_t matched = 0;    // commands received as the log has them
        std::size_t mismatches = 0; // times the program left the log's path
        std::size_t swallowed = 0;  // commands that came while the log had the line lost or stuck
    };
    Figures figures() const;

private:
    using Clock = std::chrono::steady_clock;
    enum class Doing { Unplug, Replug, StopReading, ResumeReading };
    struct Action {
        Clock::time_point due;
        Doing what;
    };

    void serve(std::size_t command, Clock::time_point at, DeviceLine &line);
    void mismatch(uint8_t byte, DeviceLine &line, Clock::time_point at);
    long findResync(uint8_t byte) const;
    void checkSettings(DeviceLine &line);
    void schedule(Clock::time_point due, Doing what);
    bool takePending(Doing what);
    void control();
    void perform(Doing what);
    Clock::duration scaled(int64_t micros) const;
    std::size_t currentExchange() const;

    DeviceSimulator &m_device;
    const ReplayScript &m_script;
    const ReplaySettings m_settings;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;  // index into m_script.commands of the command expected next
    bool m_inStep = true;    // false after a mismatch that found no place in the log
    bool m_toldEnd = false;
    bool m_checkSettings = false;
    bool m_toldSettings = false;
    int m_readWaitMs = 100;
    int m_giveUpExchange = -2;
    Clock::time_point m_giveUpAt{};
    Clock::time_point m_lastDue{};
    Clock::time_point m_unplugDue{};
    Clock::time_point m_stopDue{};
    // The replay has the plug pulled, or the line not read, for a lost or stuck spell of the log.
    bool m_lineAway = false;
    bool m_notReading = false;
    bool m_endReached = false;
    Clock::time_point m_endAt{};
    bool m_finished = false;
    std::vector<Action> m_actions; // in order of due
    Figures m_figures;
    bool m_stopping = false;
    std::thread m_controller;
};

} // namespace devsim
