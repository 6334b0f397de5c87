#pragma once

#include "AnswerStrategy.h"
#include "DeviceBytes.h"
#include "LineSettings.h"
#include "PseudoTerminal.h"
#include "SampleSource.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

struct ReceivedByte {
    uint8_t value;
    std::chrono::steady_clock::time_point at;
};

// A byte the device put on the line, stamped right after its write returned, with what it
// answered: the exchange (start exchanges and bursts numbered together from 1 in the order the
// device was asked for them, since the simulator was made) and the position in it (0 to 22 in a
// start exchange, 0 to 19 in a burst). Garbage answers nothing: exchange and position are -1.
struct SentByte {
    uint8_t value;
    std::chrono::steady_clock::time_point at;
    int exchange = -1;
    int position = -1;
};

// The measuring device at the far end of the serial line, played on the master side of a
// pseudo-terminal by a thread of its own. The program under test opens the slave (slavePath(),
// or the stable linkPath()) as its serial port.
//
// What the device does:
//   CMD_START twice in a row:     sends the first start sample, then one more after each
//                                 CMD_ACK, kStartSampleCount in all;
//   CMD_BURST:                    sends kBurstSampleCount samples;
//   anything else (crop codes):   only recorded.
// Every byte received is recorded with the time it came (bytes sent within the first few
// milliseconds after an open are stamped when the device notices the open, at most kClosedPortNap
// late: wait for slaveOpen() first where the stamps matter).
//
// The simulator never holds the slave open itself, so it sees the program's open and close of
// the port. Every method may be called from any thread.
class DeviceSimulator {
public:
    // The device's bytes and counts, as the program and the line log's reader know them.
    static constexpr uint8_t kCmdAck = CMD_ACK;
    static constexpr uint8_t kCmdStart = CMD_START;
    static constexpr uint8_t kCmdBurst = CMD_BURST;
    static constexpr int kStartSamples = kStartSampleCount;
    static constexpr int kBurstSamples = kBurstSampleCount;
    // One byte at 38400 baud with a start bit, 8 data bits and 2 stop bits: 11 bits.
    static constexpr int kBaud = 38400;
    static constexpr int kBitsPerByte = 11;
    static constexpr std::chrono::nanoseconds kBytePeriod{kBitsPerByte * 1'000'000'000LL / kBaud};
    // While nobody has the port open the master reports a hangup on every poll; this is how
    // long the device naps between looks then, instead of spinning.
    static constexpr std::chrono::milliseconds kClosedPortNap{5};
    // What one USB packet of the adapter carries of the device's bytes (64 less 2 of status).
    static constexpr std::size_t kAdapterPacket = 62;

    // Opens the pseudo-terminal, points linkPath (if not empty) at its slave and starts the
    // device. Throws std::system_error when the terminal or the link cannot be made.
    explicit DeviceSimulator(std::string linkPath = {});
    // Stops the device, closes the terminal and removes the link.
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator &) = delete;
    DeviceSimulator &operator=(const DeviceSimulator &) = delete;

    // The slave of the current terminal (it changes with replug()); empty while unplugged.
    std::string slavePath() const;
    const std::string &linkPath() const { return m_linkPath; }
    // What a program should open: the link when there is one, else the slave.
    std::string devicePath() const;

    // Sample values; may be changed while the device runs.
    void useWaveform();
    void useValues(std::vector<uint8_t> values);
    void useConstant(uint8_t value);

    // Fault modes, each may be changed while the device runs.
    // Silent: records what comes, never answers.
    void setSilent(bool silent);
    // Pulls the plug after count more bytes have come (0: never): the terminal is closed, the
    // link removed (as the system removes a device's name when it goes) and the program's reads
    // see a hangup. Happens once; replug() brings the device back.
    void unplugAfter(std::size_t count);
    // Extra random bytes after each answer; with floods, also a few hundred unsolicited random
    // bytes about every 700 ms.
    void setGarbage(bool extraBytes, bool floods = false);
    // Plays the real line's pace in both directions, kBytePeriod per byte: a byte the program
    // sends is taken as whole one period after it came (or after the byte before it was whole,
    // if that is later) and only then answered; a byte the device sends is written to the
    // terminal when its last bit would have arrived, one period after the previous one's. So no
    // exchange can be done sooner than on the wire. Off: everything goes at once.
    void setPaced(bool paced);
    // Each answer leaves this long after the command that asked for it came.
    void setAnswerDelay(std::chrono::microseconds delay);
    // An FTDI-style USB adapter between the device and the program, with a latency timer of
    // this many ms (0: no adapter): what the device sends reaches the program only at the
    // timer's ticks, all that came since in one piece, or at once when kAdapterPacket bytes are
    // waiting, a full packet; each piece starts the timer anew, as the adapter's packets do.
    // The first tick is a latency after this call. So an answer waits for the next tick, up to
    // the whole timer, and a long backlog comes in packets.
    void setAdapterLatency(std::chrono::milliseconds latency);
    // In the next start exchange, the sample at position (0..22) leaves this much later than
    // the others, once; the samples asked for meanwhile queue up behind it, as on a device that
    // was busy for a moment.
    void answerOneStartSampleLate(int position, std::chrono::milliseconds lateBy);
    // With a late sample pending, in the same start exchange the sample at position leaves this
    // much later than it would after its own command, once: a device held up twice, e.g. again
    // while it catches up with the first hold-up.
    void answerStartSampleLateToo(int position, std::chrono::milliseconds lateBy);
    // An adapter that echoes every byte the program sends (a half-duplex RS-485 adapter): each
    // comes back at once, before the device's answer to it. It answers nothing (exchange -1).
    void setEcho(bool echo);
    // A device that sends each answer twice; the second copy answers nothing (exchange -1).
    void setAnswersTwice(bool twice);
    // In the next start exchange, the sample at position (0..22) is lost on the line, once: the
    // device sends it, the program never gets it (it is not in sent()).
    void loseOneStartSample(int position);
    // The burst of the next crop command (a burst asked for right after a crop code) leaves
    // this much later than it would, once; what is asked for meanwhile queues up behind it.
    void answerOneCropBurstLate(std::chrono::milliseconds lateBy);
    // Puts these bytes on the line now, unasked, also while the program does not have the port
    // open (they then wait in the terminal for whoever opens it next).
    void sendUnasked(const std::vector<uint8_t> &bytes);
    // A far end that stops taking bytes: nothing more is read from the line, so the program's
    // output fills up and its writes find no room. True again reads on.
    // dropWaiting: when reading resumes, what the program sent meanwhile is taken off the line
    // unanswered, as by a device that was busy.
    void setReading(bool reading, bool dropWaiting = false);
    // Answers by strategy instead of the rules above (nullptr: by the rules); the strategy must
    // outlive its use here. The sample values and the faults that shape answers (silence, answer
    // delay, a late sample, garbage after answers) then do nothing; the plug and the reading act.
    void setAnswerStrategy(AnswerStrategy *strategy);

    // Pulls the plug now.
    void unplug();
    bool unplugged() const;
    // A new terminal, as if the device were plugged in again; the link follows it. Faults stay
    // as set, except that a pending unplugAfter is cancelled. Throws like the constructor.
    void replug();

    // Whether the program has the slave open, as the master sees it, and how often it opened
    // and closed it so far.
    bool slaveOpen() const;
    int slaveOpenCount() const;
    int slaveCloseCount() const;
    // Waits until slaveOpen() == open; false on timeout.
    bool waitForSlaveOpen(bool open, std::chrono::milliseconds timeout) const;

    // The frame the program set on its port; empty while unplugged.
    std::optional<LineSettings> lineSettings() const;

    std::vector<ReceivedByte> received() const;
    std::vector<uint8_t> receivedValues() const;
    // Waits until at least count bytes are recorded; false on timeout.
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    void clearReceived();
    // Bytes written to the line so far, answers and garbage together.
    std::size_t sentCount() const;
    // Every byte written to the line since the last clearSent(), with its write time; with
    // received() it gives the program's turnaround from a sample to its acknowledgement.
    std::vector<SentByte> sent() const;
    void clearSent();

private:
    using Clock = std::chrono::steady_clock;
    class LockedLine;
    struct Outgoing {
        uint8_t value;
        Clock::time_point due;
        int exchange = -1;
        int position = -1;
        bool lost = false;
        // Goes out in the same write as the byte before it: a device's copy of an answer is on
        // the wire right behind it, long before the program can send its next command.
        bool withPrevious = false;
    };

    void startThread();
    void stopThread();
    void wake();
    void run();
    // One pass of the device loop; false when the thread is to stop.
    bool serviceLine(Clock::time_point now);
    void noteSlaveOpen(bool open);
    void handleIncoming(const uint8_t *bytes, std::size_t count, Clock::time_point at);
    void answer(int samples, Clock::time_point commandAt, int firstPosition = 0, bool lostFirst = false);
    void answerStartSample(Clock::time_point commandAt);
    void echo(uint8_t byte);
    void queueGarbage(int count, Clock::time_point due);
    void queue(const Outgoing &byte);
    void flushDue(Clock::time_point now);
    void handOverHeld(Clock::time_point now);
    struct AdapterPiece;
    AdapterPiece nextAdapterPiece() const;
    Clock::time_point wholeAt(Clock::time_point readAt);
    Clock::time_point slotOfNext() const;
    void closeLineLocked();
    std::chrono::nanoseconds pollTimeout(Clock::time_point now) const;

    const std::string m_linkPath;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    PseudoTerminal m_pty; // closed only under m_mutex, by the thread or with the thread stopped
    SampleSource m_samples;
    bool m_silent = false;
    std::size_t m_unplugCountdown = 0;
    bool m_garbage = false;
    bool m_floods = false;
    bool m_paced = false;
    std::chrono::microseconds m_answerDelay{0};
    std::chrono::milliseconds m_adapterLatency{0};
    Clock::time_point m_nextTick{}; // of the adapter's timer; may lie in the past after a quiet spell
    struct LateSample {
        int position;
        std::chrono::milliseconds lateBy;
    };
    std::vector<LateSample> m_lateSamples; // pending, each once
    bool m_echo = false;
    bool m_answersTwice = false;
    int m_lostPosition = -1; // -1: no lost sample pending
    std::optional<std::chrono::milliseconds> m_cropBurstLateBy;
    bool m_lastWasCrop = false;
    int m_exchange = 0; // of the latest start exchange or burst
    bool m_reading = true;
    AnswerStrategy *m_strategy = nullptr;

    // State of the line, seen by the device thread.
    bool m_slaveOpen = false;
    int m_openCount = 0;
    int m_closeCount = 0;
    bool m_lastWasStart = false;
    int m_startSamplesLeft = 0;
    int m_startPosition = 0; // of the next start sample
    std::deque<Outgoing> m_outgoing;
    Clock::time_point m_lastSentAt{};     // on a paced line: when the last byte sent was whole
    Clock::time_point m_lastReceivedAt{}; // on a paced line: when the last byte received was whole
    Clock::time_point m_nextFlood{};
    std::size_t m_sent = 0;
    std::minstd_rand m_random{20240601u}; // fixed seed: garbage is the same from run to run

    std::vector<ReceivedByte> m_received;
    std::vector<SentByte> m_sentLog;

    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace devsim
