#include "DeviceSimulator.h"

#include "StableLink.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <system_error>
#include <unistd.h>
#include <utility>

namespace devsim {

namespace {

using namespace std::chrono_literals;

// The longest the device loop sleeps without looking at the line (floods, pacing, stop).
constexpr auto kLongestPoll = 100ms;
constexpr auto kFloodInterval = 700ms;
// Bounds for a program that never reads, or one that talks without end.
constexpr std::size_t kMostOutgoing = 65536;
constexpr std::size_t kMostRecorded = std::size_t{1} << 20;

} // namespace

// The line as an answer strategy sees it: the device's own queue and plug, under its lock.
class DeviceSimulator::LockedLine final : public DeviceLine {
public:
    explicit LockedLine(DeviceSimulator &device) : m_device(device) {}
    void send(uint8_t value, Clock::time_point due) override { m_device.queue({value, due}); }
    void pullPlug() override { m_device.closeLineLocked(); }
    void stopReading() override { m_device.m_reading = false; }
    std::optional<LineSettings> settings() const override { return readLineSettings(m_device.m_pty.master()); }

private:
    DeviceSimulator &m_device;
};

DeviceSimulator::DeviceSimulator(std::string linkPath) : m_linkPath(std::move(linkPath))
{
    m_pty = PseudoTerminal::open();
    if (!m_linkPath.empty())
        pointLink(m_linkPath, m_pty.slavePath());
    int wakePipe[2];
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        if (!m_linkPath.empty())
            removeLink(m_linkPath, m_pty.slavePath());
        throw std::system_error(error, std::generic_category(), "cannot make the wake-up pipe");
    }
    m_wakeRead = wakePipe[0];
    m_wakeWrite = wakePipe[1];
    startThread();
}

DeviceSimulator::~DeviceSimulator()
{
    stopThread();
    // Only while the terminal is still open is its number surely ours: once unplugged, the
    // link was removed then, and a new simulator may have the same number behind the same link.
    if (!m_linkPath.empty() && m_pty.isOpen())
        removeLink(m_linkPath, m_pty.slavePath());
    m_pty.close();
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

std::string DeviceSimulator::slavePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pty.isOpen() ? m_pty.slavePath() : std::string();
}

std::string DeviceSimulator::devicePath() const
{
    return m_linkPath.empty() ? slavePath() : m_linkPath;
}

void DeviceSimulator::useWaveform()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.useWaveform();
}

void DeviceSimulator::useValues(std::vector<uint8_t> values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.useValues(std::move(values));
}

void DeviceSimulator::useConstant(uint8_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.useConstant(value);
}

void DeviceSimulator::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void DeviceSimulator::unplugAfter(std::size_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unplugCountdown = count;
}

void DeviceSimulator::setGarbage(bool extraBytes, bool floods)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_garbage = extraBytes;
        m_floods = floods;
        m_nextFlood = Clock::now() + kFloodInterval;
    }
    wake();
}

void DeviceSimulator::setPaced(bool paced)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paced = paced;
}

void DeviceSimulator::setAnswerDelay(std::chrono::microseconds delay)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answerDelay = std::max(delay, std::chrono::microseconds{0});
}

void DeviceSimulator::setAdapterLatency(std::chrono::milliseconds latency)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_adapterLatency = std::max(latency, std::chrono::milliseconds{0});
        m_nextTick = Clock::now() + m_adapterLatency;
    }
    wake();
}

void DeviceSimulator::answerOneStartSampleLate(int position, std::chrono::milliseconds lateBy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lateSamples.assign(1, {position, lateBy});
}

void DeviceSimulator::answerStartSampleLateToo(int position, std::chrono::milliseconds lateBy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lateSamples.empty())
        return;
    m_lateSamples.resize(1);
    m_lateSamples.push_back({position, lateBy});
}

void DeviceSimulator::setEcho(bool echo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echo = echo;
}

void DeviceSimulator::setAnswersTwice(bool twice)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answersTwice = twice;
}

void DeviceSimulator::loseOneStartSample(int position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lostPosition = position;
}

void DeviceSimulator::answerOneCropBurstLate(std::chrono::milliseconds lateBy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cropBurstLateBy = lateBy;
}

void DeviceSimulator::sendUnasked(const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pty.isOpen() || bytes.empty())
        return;
    const ssize_t n = ::write(m_pty.master(), bytes.data(), bytes.size());
    if (n > 0) {
        m_sent += static_cast<std::size_t>(n);
        for (ssize_t i = 0; i < n; ++i)
            m_sentLog.push_back({bytes[static_cast<std::size_t>(i)], Clock::now()});
    }
}

void DeviceSimulator::setReading(bool reading, bool dropWaiting)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (reading && !m_reading && dropWaiting && m_pty.isOpen()) {
            uint8_t chunk[512];
            while (::read(m_pty.master(), chunk, sizeof chunk) > 0) {
            }
        }
        m_reading = reading;
    }
    wake();
}

void DeviceSimulator::setAnswerStrategy(AnswerStrategy *strategy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strategy = strategy;
}

void DeviceSimulator::unplug()
{
    stopThread();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        closeLineLocked();
    }
    startThread();
}

bool DeviceSimulator::unplugged() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_pty.isOpen();
}

void DeviceSimulator::replug()
{
    stopThread();
    try {
        PseudoTerminal fresh = PseudoTerminal::open();
        if (!m_linkPath.empty())
            pointLink(m_linkPath, fresh.slavePath());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pty = std::move(fresh);
        m_slaveOpen = false;
        m_unplugCountdown = 0;
        m_lastWasStart = false;
        m_startSamplesLeft = 0;
        m_outgoing.clear();
    } catch (...) {
        startThread();
        throw;
    }
    startThread();
    m_changed.notify_all();
}

bool DeviceSimulator::slaveOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slaveOpen;
}

int DeviceSimulator::slaveOpenCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openCount;
}

int DeviceSimulator::slaveCloseCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closeCount;
}

bool DeviceSimulator::waitForSlaveOpen(bool open, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_slaveOpen == open; });
}

std::optional<LineSettings> DeviceSimulator::lineSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return readLineSettings(m_pty.master());
}

std::vector<ReceivedByte> DeviceSimulator::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<uint8_t> DeviceSimulator::receivedValues() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint8_t> values;
    values.reserve(m_received.size());
    for (const ReceivedByte &byte : m_received)
        values.push_back(byte.value);
    return values;
}

bool DeviceSimulator::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
}

void DeviceSimulator::clearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
}

std::size_t DeviceSimulator::sentCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

std::vector<SentByte> DeviceSimulator::sent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sentLog;
}

void DeviceSimulator::clearSent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sentLog.clear();
}

void DeviceSimulator::startThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
    }
    // The device thread takes no signals: a test's timer signal or the command's SIGINT must
    // reach the thread that waits for it.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    m_thread = std::thread(&DeviceSimulator::run, this);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void DeviceSimulator::stopThread()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    wake();
    m_thread.join();
}

void DeviceSimulator::wake()
{
    const char byte = 0;
    const ssize_t n = ::write(m_wakeWrite, &byte, 1); // a full pipe already means "wake up"
    (void)n;
}

void DeviceSimulator::run()
{
#ifdef __linux__
    // A paced byte is due every 286 µs; the kernel's default 50 µs of timer slack would stretch
    // every gap between them.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    while (serviceLine(Clock::now())) {
    }
}

bool DeviceSimulator::serviceLine(Clock::time_point now)
{
    int master;
    std::chrono::nanoseconds timeout;
    bool wantWrite;
    bool reading;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return false;
        master = m_pty.master();
        reading = m_reading;
        timeout = pollTimeout(now);
        wantWrite = !m_outgoing.empty() && timeout.count() == 0;
        if (wantWrite)
            timeout = kLongestPoll; // a byte due now waits for room in the line, on POLLOUT
        if (master < 0)
            timeout = kLongestPoll; // unplugged: only a stop or a replug can wake the device
        else if (!m_slaveOpen)
            timeout = {}; // just a look: the nap below paces the loop while the port is closed
    }

    pollfd fds[2] = {{m_wakeRead, POLLIN, 0},
                     {master, static_cast<short>((reading ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0}};
    // Nanoseconds, not poll()'s milliseconds: pacing spaces bytes by under a third of one.
    const timespec wait{static_cast<time_t>(timeout.count() / 1'000'000'000),
                        static_cast<long>(timeout.count() % 1'000'000'000)};
    ::ppoll(fds, master >= 0 ? 2 : 1, &wait, nullptr);
    if (fds[0].revents & POLLIN) {
        char drain[64];
        while (::read(m_wakeRead, drain, sizeof drain) > 0) {
        }
    }
    if (master < 0)
        return true;

    const short events = fds[1].revents;
    bool closed = (events & (POLLHUP | POLLERR)) != 0;
    if (!closed) {
        // Noted before what came is handled: an open starts the conversation afresh, and the
        // program's first bytes belong to the new one.
        std::lock_guard<std::mutex> lock(m_mutex);
        noteSlaveOpen(true);
    }
    if (events & POLLIN) {
        uint8_t chunk[512];
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n > 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            handleIncoming(chunk, static_cast<std::size_t>(n), Clock::now());
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            closed = true; // EIO: the slave's last opener is gone
        }
    }

    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_pty.isOpen())
        return true; // unplugged while handling what came
    if (closed) {
        noteSlaveOpen(false);
        lock.unlock();
        pollfd wakeOnly{m_wakeRead, POLLIN, 0};
        ::poll(&wakeOnly, 1, static_cast<int>(kClosedPortNap.count()));
        return true;
    }
    const auto after = Clock::now();
    if (m_floods && after >= m_nextFlood) {
        queueGarbage(200 + static_cast<int>(m_random() % 301), after);
        m_nextFlood = after + kFloodInterval;
    }
    flushDue(after);
    return true;
}

void DeviceSimulator::noteSlaveOpen(bool open)
{
    if (open == m_slaveOpen)
        return;
    m_slaveOpen = open;
    ++(open ? m_openCount : m_closeCount);
    // A fresh open is a fresh conversation: nothing half-said carries over.
    m_lastWasStart = false;
    m_lastWasCrop = false;
    m_startSamplesLeft = 0;
    m_outgoing.clear();
    if (open && m_strategy)
        m_strategy->opened();
    m_changed.notify_all();
}

void DeviceSimulator::handleIncoming(const uint8_t *bytes, std::size_t count, Clock::time_point at)
{
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (m_received.size() >= kMostRecorded)
            m_received.erase(m_received.begin(), m_received.begin() + kMostRecorded / 2);
        m_received.push_back({byte, at});
        const Clock::time_point whole = wholeAt(at);
        if (m_echo)
            echo(byte);

        if (m_unplugCountdown > 0 && --m_unplugCountdown == 0) {
            closeLineLocked();
            break;
        }
        if (m_strategy) {
            LockedLine line(*this);
            m_strategy->received(byte, whole, line);
            if (!m_pty.isOpen() || !m_reading)
                break; // the rest of the chunk went into a line that is gone or not read
            continue;
        }

        const bool afterCrop = m_lastWasCrop;
        m_lastWasCrop = byte != kCmdStart && byte != kCmdAck && byte != kCmdBurst;
        if (byte == kCmdStart) {
            if (m_lastWasStart) {
                m_lastWasStart = false;
                m_startSamplesLeft = kStartSamples - 1;
                m_startPosition = 0;
                ++m_exchange;
                answerStartSample(whole);
            } else {
                m_lastWasStart = true;
            }
            continue;
        }
        m_lastWasStart = false;
        if (byte == kCmdAck && m_startSamplesLeft > 0) {
            --m_startSamplesLeft;
            answerStartSample(whole);
        } else if (byte == kCmdBurst) {
            m_startSamplesLeft = 0;
            ++m_exchange;
            Clock::time_point asked = whole;
            if (afterCrop && m_cropBurstLateBy) {
                asked += *m_cropBurstLateBy;
                m_cropBurstLateBy.reset();
            }
            answer(kBurstSamples, asked);
        }
    }
    m_changed.notify_all();
}

void DeviceSimulator::answer(int samples, Clock::time_point commandAt, int firstPosition, bool lostFirst)
{
    if (m_silent)
        return;
    const Clock::time_point due = commandAt + m_answerDelay;
    for (int i = 0; i < samples; ++i) {
        const uint8_t value = m_samples.next();
        queue({value, due, m_exchange, firstPosition + i, lostFirst && i == 0});
        if (m_answersTwice)
            queue({value, due, -1, -1, false, true});
    }
    if (m_garbage)
        queueGarbage(1 + static_cast<int>(m_random() % 3), due);
}

void DeviceSimulator::answerStartSample(Clock::time_point commandAt)
{
    const int position = m_startPosition++;
    const bool lost = position == m_lostPosition;
    if (lost)
        m_lostPosition = -1;
    const auto late = std::find_if(m_lateSamples.begin(), m_lateSamples.end(),
                                   [&](const LateSample &sample) { return sample.position == position; });
    if (late == m_lateSamples.end()) {
        answer(1, commandAt, position, lost);
        return;
    }
    const std::chrono::milliseconds lateBy = late->lateBy;
    m_lateSamples.erase(late);
    answer(1, commandAt + lateBy, position, lost);
}

void DeviceSimulator::echo(uint8_t byte)
{
    // The adapter's own doing, on the wire at once: it waits behind no answer of the device.
    if (::write(m_pty.master(), &byte, 1) != 1)
        return;
    ++m_sent;
    if (m_sentLog.size() >= kMostRecorded)
        m_sentLog.erase(m_sentLog.begin(), m_sentLog.begin() + kMostRecorded / 2);
    m_sentLog.push_back({byte, Clock::now()});
}

void DeviceSimulator::queueGarbage(int count, Clock::time_point due)
{
    if (m_silent)
        return;
    for (int i = 0; i < count; ++i)
        queue({static_cast<uint8_t>(m_random()), due});
}

void DeviceSimulator::queue(const Outgoing &byte)
{
    if (m_outgoing.size() < kMostOutgoing)
        m_outgoing.push_back(byte);
}

DeviceSimulator::Clock::time_point DeviceSimulator::wholeAt(Clock::time_point readAt)
{
    if (!m_paced)
        return readAt;
    // Bytes the program wrote together follow each other on the wire.
    m_lastReceivedAt = std::max(readAt, m_lastReceivedAt) + kBytePeriod;
    return m_lastReceivedAt;
}

DeviceSimulator::Clock::time_point DeviceSimulator::slotOfNext() const
{
    const Clock::time_point due = m_outgoing.front().due;
    // The byte goes on the wire when it is due or when the previous one is through, whichever
    // is later, and is whole one period on; reckoned from the slot rather than from the wake-up,
    // a late wake-up is made good by the next byte rather than carried on into all of them.
    return m_paced ? std::max(due, m_lastSentAt) + kBytePeriod : due;
}

void DeviceSimulator::flushDue(Clock::time_point now)
{
    // A replay's answers, unpaced, go out in one write, as a device's output buffer empties at
    // once: the program finds a recorded late answer and the bytes queued behind it there
    // together, as it did when recorded. The device's own answers go a byte at a time, and on a
    // paced line one byte a pass, at its slot; the poll timeout spaces them.
    if (m_adapterLatency.count() > 0) {
        handOverHeld(now);
        return;
    }
    const bool together = m_strategy && !m_paced;
    while (!m_outgoing.empty() && m_outgoing.front().due <= now) {
        const Clock::time_point slot = slotOfNext();
        if (m_paced && now < slot)
            return;
        if (m_outgoing.front().lost) {
            // Sent, and lost on the line: it takes its place in the order and never arrives.
            m_outgoing.pop_front();
            continue;
        }
        uint8_t chunk[256];
        const std::size_t most = together ? sizeof chunk : 1;
        std::size_t count = 0;
        while (count < sizeof chunk && count < m_outgoing.size() && m_outgoing[count].due <= now && !m_outgoing[count].lost
               && (count < most || (!m_paced && m_outgoing[count].withPrevious))) {
            chunk[count] = m_outgoing[count].value;
            ++count;
        }
        const ssize_t written = ::write(m_pty.master(), chunk, count);
        if (written <= 0)
            return; // full (retried on POLLOUT) or the slave is gone (seen at the next poll)
        const Clock::time_point stamp = Clock::now();
        for (ssize_t i = 0; i < written; ++i) {
            const Outgoing byte = m_outgoing.front();
            m_outgoing.pop_front();
            ++m_sent;
            if (m_sentLog.size() >= kMostRecorded)
                m_sentLog.erase(m_sentLog.begin(), m_sentLog.begin() + kMostRecorded / 2);
            m_sentLog.push_back({byte.value, stamp, byte.exchange, byte.position});
        }
        m_lastSentAt = m_paced ? slot : now;
        if (m_paced)
            return;
    }
}

struct DeviceSimulator::AdapterPiece {
    Clock::time_point at = Clock::time_point::max();
    std::size_t count = 0;                          // bytes in it
    uint8_t values[kAdapterPacket];
    Clock::time_point slots[kAdapterPacket];        // when each reached the adapter
    std::size_t taken[kAdapterPacket];              // queued bytes, the lost ones too, up to each
};

DeviceSimulator::AdapterPiece DeviceSimulator::nextAdapterPiece() const
{
    // When a byte reaches the adapter (on a paced line, a byte's time after the one before), not
    // when the device thread wakes, says what goes in a piece, so a busy machine does not change
    // the pieces. A byte lost on the line takes its place in the order and never arrives.
    AdapterPiece piece;
    Clock::time_point lastSlot = m_lastSentAt;
    std::size_t waiting = 0;
    for (std::size_t queued = 0; queued < m_outgoing.size() && waiting < kAdapterPacket; ++queued) {
        const Outgoing &byte = m_outgoing[queued];
        if (byte.lost)
            continue;
        lastSlot = m_paced ? std::max(byte.due, lastSlot) + kBytePeriod : byte.due;
        piece.values[waiting] = byte.value;
        piece.slots[waiting] = lastSlot;
        piece.taken[waiting] = queued + 1;
        ++waiting;
    }
    if (waiting == 0)
        return piece;
    // The timer ticked on while nothing waited; the first byte waits for the tick after it came.
    Clock::time_point tick = m_nextTick;
    if (tick < piece.slots[0]) {
        const auto behind = piece.slots[0] - tick;
        tick += ((behind + m_adapterLatency - Clock::duration{1}) / m_adapterLatency) * m_adapterLatency;
    }
    piece.at = waiting == kAdapterPacket ? std::min(tick, piece.slots[kAdapterPacket - 1]) : tick;
    while (piece.count < waiting && piece.slots[piece.count] <= piece.at)
        ++piece.count;
    return piece;
}

void DeviceSimulator::handOverHeld(Clock::time_point now)
{
    while (!m_outgoing.empty() && m_outgoing.front().lost && m_outgoing.front().due <= now)
        m_outgoing.pop_front();
    const AdapterPiece piece = nextAdapterPiece();
    if (piece.count == 0 || piece.at > now)
        return;
    const ssize_t written = ::write(m_pty.master(), piece.values, piece.count);
    if (written <= 0)
        return; // full (retried on POLLOUT) or the slave is gone (seen at the next poll)
    const Clock::time_point stamp = Clock::now();
    for (std::size_t i = 0; i < piece.taken[written - 1]; ++i) {
        const Outgoing byte = m_outgoing.front();
        m_outgoing.pop_front();
        if (byte.lost)
            continue;
        ++m_sent;
        if (m_sentLog.size() >= kMostRecorded)
            m_sentLog.erase(m_sentLog.begin(), m_sentLog.begin() + kMostRecorded / 2);
        m_sentLog.push_back({byte.value, stamp, byte.exchange, byte.position});
    }
    m_lastSentAt = piece.slots[written - 1];
    m_nextTick = piece.at + m_adapterLatency;
}

void DeviceSimulator::closeLineLocked()
{
    if (!m_linkPath.empty() && m_pty.isOpen())
        removeLink(m_linkPath, m_pty.slavePath());
    m_pty.close();
    m_slaveOpen = false;
    m_unplugCountdown = 0;
    m_outgoing.clear();
    m_changed.notify_all();
}

std::chrono::nanoseconds DeviceSimulator::pollTimeout(Clock::time_point now) const
{
    Clock::time_point next = now + kLongestPoll;
    if (!m_outgoing.empty())
        next = std::min(next, m_adapterLatency.count() > 0 ? nextAdapterPiece().at : slotOfNext());
    if (m_floods)
        next = std::min(next, m_nextFlood);
    if (next <= now)
        return std::chrono::nanoseconds{0};
    return std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
}

} // namespace devsim
