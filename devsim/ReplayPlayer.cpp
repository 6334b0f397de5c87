#include "ReplayPlayer.h"

#include "DeviceSimulator.h"
#include "mode_string.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace devsim {

namespace {

using namespace std::chrono_literals;

using Kind = ReplayStep::Kind;

// A program's read that got a byte after one that waited in vain: the byte is put half-way into
// the read, at least this far, so that it cannot land in the read before.
constexpr auto kIntoTheRead = 500us;
// The plug is pulled this long after the last answer went out, so that the program has read it.
constexpr auto kBeforeUnplug = 20ms;
// A lost line comes back this much before the log has the program find it again: the program
// looks for it at most every 200 ms, and only when it calls.
constexpr auto kBackEarly = 150ms;
constexpr auto kUnstuckEarly = 50ms;
// After the last answer: time for the program to read it before the replay counts as done.
constexpr auto kEndGrace = 100ms;

// The log's own times are taken as they are, within a day: a line with a wild time (a clock that
// jumped, a broken record) moves nothing further than that.
constexpr int64_t kLongestGapMicros = int64_t{86400} * 1000000;

int64_t logGap(int64_t from, int64_t to)
{
    if (to < from)
        return 0;
    const uint64_t gap = static_cast<uint64_t>(to) - static_cast<uint64_t>(from); // exact for to >= from
    return gap > static_cast<uint64_t>(kLongestGapMicros) ? kLongestGapMicros : static_cast<int64_t>(gap);
}

bool opensAnExchange(const ReplayScript &script, std::size_t command)
{
    const ReplayStep &step = script.steps[script.commands[command]];
    if (step.exchange < 0)
        return false;
    const ReplayExchange &exchange = script.exchanges[static_cast<std::size_t>(step.exchange)];
    return !exchange.kind.empty() && exchange.firstCommand == static_cast<int>(command);
}

// Baud and stop bits of an OPENCOM mode "COM4:38400,N,8,2": what a pseudo-terminal shows of it.
// False for a mode the library refuses: its OPENCOM opened nothing, so it has no frame.
bool modeFrame(const std::string &mode, unsigned long *baud, int *stopBits)
{
    elexs_mode parsed{};
    if (elexs_parse_mode(mode.c_str(), &parsed) != ELEXS_MODE_OK)
        return false;
    *baud = parsed.baud;
    *stopBits = static_cast<int>(parsed.stop_bits);
    return true;
}

} // namespace

ReplayPlayer::ReplayPlayer(DeviceSimulator &device, const ReplayScript &script, ReplaySettings settings)
    : m_device(device), m_script(script), m_settings(std::move(settings))
{
    for (const ReplayStep &step : m_script.steps) {
        if (step.kind == Kind::ReadWait && step.served) {
            m_readWaitMs = static_cast<int>(std::clamp<int64_t>(step.value, 1, 60000));
            break;
        }
    }
    if (m_script.otherPortExchanges > 0 && m_settings.tell) {
        const ReplayExchange &first = m_script.exchanges[m_script.firstOtherPortExchange];
        m_settings.tell(m_script.where(first) + ": " + std::to_string(m_script.otherPortExchanges)
                        + " exchanges of the log on other ports than " + m_script.port + " (the first on "
                        + first.port + ") are skipped: the replay plays " + m_script.port + " only");
    }
    if (m_script.commands.empty()) {
        m_endReached = true;
        m_endAt = Clock::now();
    }
    m_controller = std::thread(&ReplayPlayer::control, this);
    m_device.setAnswerStrategy(this);
}

ReplayPlayer::~ReplayPlayer()
{
    m_device.setAnswerStrategy(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_controller.join();
}

ReplayPlayer::Figures ReplayPlayer::figures() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_figures;
}

bool ReplayPlayer::waitUntilFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_finished; });
}

void ReplayPlayer::opened()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_checkSettings = true;
}

void ReplayPlayer::received(uint8_t byte, Clock::time_point at, DeviceLine &line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_checkSettings)
        checkSettings(line);

    // The log has the line lost or stuck before this command: it never reached the device there.
    // A byte read just as the line went (or stopped being read) is one of those too.
    if (m_lineAway || m_notReading) {
        ++m_figures.swallowed;
        return;
    }
    if (takePending(Doing::Unplug)) {
        ++m_figures.swallowed;
        m_lineAway = true;
        line.pullPlug();
        return;
    }
    if (takePending(Doing::StopReading)) {
        ++m_figures.swallowed;
        m_notReading = true;
        line.stopReading();
        return;
    }

    if (m_next >= m_script.commands.size()) {
        if (!m_settings.loop || m_script.commands.empty()) {
            if (!m_toldEnd && m_settings.tell)
                m_settings.tell("the log has ended: the device answers nothing more");
            m_toldEnd = true;
            return;
        }
        if (!m_toldEnd && m_settings.tell)
            m_settings.tell("the log has ended: playing it again from its start");
        m_toldEnd = true;
        m_next = 0;
    }

    const ReplayStep &expected = m_script.steps[m_script.commands[m_next]];
    if (m_inStep && expected.value == byte) {
        ++m_figures.matched;
        serve(m_next++, at, line);
        return;
    }
    mismatch(byte, line, at);
}

void ReplayPlayer::mismatch(uint8_t byte, DeviceLine &line, Clock::time_point at)
{
    const long found = findResync(byte);
    if (m_inStep) {
        ++m_figures.mismatches;
        if (m_settings.tell) {
            std::string text = "the program sent " + std::to_string(byte) + " where the log has next ";
            if (m_next < m_script.commands.size()) {
                const std::size_t step = m_script.commands[m_next];
                text += m_script.where(m_script.steps[step]) + ": " + m_script.text(step);
            } else {
                text += "nothing";
            }
            if (found >= 0) {
                const ReplayStep &there = m_script.steps[m_script.commands[static_cast<std::size_t>(found)]];
                text += "; answering on from the nearest place that has it, " + m_script.where(there);
            } else {
                text += "; the log has no exchange that begins so: no answers until the program sends "
                        "a command that begins one";
            }
            m_settings.tell(text);
        }
    }
    if (found < 0) {
        m_inStep = false;
        return;
    }
    m_inStep = true;
    ++m_figures.matched;
    m_next = static_cast<std::size_t>(found);
    serve(m_next++, at, line);
}

// Where the log has this command: the nearest exchange that begins with it (forward on a tie),
// else, in step, the next command of the current exchange that is it.
long ReplayPlayer::findResync(uint8_t byte) const
{
    const long here = static_cast<long>(currentExchange());
    long best = -1;
    long bestDistance = 0;
    for (std::size_t e = 0; e < m_script.exchanges.size(); ++e) {
        const ReplayExchange &exchange = m_script.exchanges[e];
        if (exchange.firstCommand < 0 || exchange.kind.empty())
            continue;
        if (m_script.steps[m_script.commands[static_cast<std::size_t>(exchange.firstCommand)]].value != byte)
            continue;
        const long distance = std::labs(static_cast<long>(e) - here);
        if (best < 0 || distance < bestDistance || (distance == bestDistance && static_cast<long>(e) > here)) {
            best = exchange.firstCommand;
            bestDistance = distance;
        }
    }
    if (best >= 0 || !m_inStep)
        return best;
    for (std::size_t k = m_next; k < m_script.commands.size(); ++k) {
        const ReplayStep &step = m_script.steps[m_script.commands[k]];
        if (static_cast<long>(step.exchange) != here)
            break;
        if (step.value == byte && !opensAnExchange(m_script, k))
            return static_cast<long>(k);
    }
    return -1;
}

std::size_t ReplayPlayer::currentExchange() const
{
    if (m_script.commands.empty())
        return 0;
    const std::size_t k = std::min(m_next, m_script.commands.size() - 1);
    const int exchange = m_script.steps[m_script.commands[k]].exchange;
    return exchange < 0 ? 0 : static_cast<std::size_t>(exchange);
}

// The first byte after the program opened the port: its frame against the log's OPENCOM.
void ReplayPlayer::checkSettings(DeviceLine &line)
{
    m_checkSettings = false;
    if (m_toldSettings || m_next >= m_script.commands.size() || !m_settings.tell)
        return;
    const auto seen = line.settings();
    if (!seen)
        return;
    for (std::size_t i = m_script.commands[m_next] + 1; i-- > 0;) {
        const ReplayStep &step = m_script.steps[i];
        if (step.kind != Kind::Open || !step.served || step.value == 0)
            continue;
        unsigned long baud = 0;
        int stopBits = 0;
        if (modeFrame(m_script.modes[i], &baud, &stopBits) && (baud != seen->baud || stopBits != seen->stopBits)) {
            m_toldSettings = true;
            m_settings.tell("the program set the port to " + std::to_string(seen->baud) + " baud, "
                            + std::to_string(seen->stopBits) + " stop bits, where the log has "
                            + m_script.where(step) + ": " + m_script.text(i) + "; answering on");
        }
        return;
    }
}

ReplayPlayer::Clock::duration ReplayPlayer::scaled(int64_t micros) const
{
    if (m_settings.speed <= 0)
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(micros) / m_settings.speed);
}

// Everything the log has between this command and the next one that reached the device: the
// values read (sent when the log's pace has them due), the silences, the late bytes the program
// dropped, and the line's spells of loss and stuck output.
void ReplayPlayer::serve(std::size_t command, Clock::time_point at, DeviceLine &line)
{
    const std::size_t first = m_script.commands[command];
    const std::size_t next = command + 1 < m_script.commands.size() ? m_script.commands[command + 1] : m_script.steps.size();
    const int64_t anchor = m_script.steps[first].micros;
    const auto atLog = [&](int64_t micros) { return at + std::chrono::microseconds(logGap(anchor, micros)); };
    const auto send = [&](uint8_t value, Clock::time_point due) {
        m_lastDue = std::max(m_lastDue, due);
        line.send(value, m_lastDue);
    };

    Clock::time_point p = at;      // where the device is at the log's moment lt, as guessed
    int64_t lt = anchor;
    bool afterMissing = false;     // the last call was a read in vain: its wait is not scaled
    Clock::time_point lastReadEnd = at;
    int64_t lastReadEndMicros = anchor;
    bool readOpen = false;         // a read that got a byte, waiting for the next line to end it
    uint8_t readValue = 0;
    Clock::time_point readStart{};
    bool readAfterMissing = false;
    bool missingOpen = false;
    bool pastOwnEvents = false;
    // The last read got a byte: bytes dropped as stale after it came with it, in one go.
    std::optional<Clock::time_point> lastValueDue;
    int64_t lastReadMicros = 0; // how long the last read that got a byte took
    bool readInSegment = false;

    for (std::size_t i = first + 1; i < m_script.steps.size(); ++i) {
        const ReplayStep &step = m_script.steps[i];
        if (step.call) {
            if (i > next)
                break;
            pastOwnEvents = true;
        }
        if (!pastOwnEvents || !step.served)
            continue; // the command's own events were played before it; other ports not at all

        // A read ends within the read wait: a longer gap after it is the program's own (idle
        // until the next click, or held up by a busy machine), and says nothing of when the read
        // ended. The device's answers are paced by the time the program spent reading since the
        // command; a gap in which it was not reading moves them not at all, for the device had
        // sent on meanwhile and the recorded program found the bytes waiting.
        const int64_t gap = logGap(lt, step.micros);
        const int64_t wait = int64_t{m_readWaitMs} * 1000;
        Clock::time_point readEnded = p;
        int64_t readEndedMicros = step.micros;
        if (afterMissing) {
            const int64_t waited = std::min(gap, wait); // in vain: as long as the program waits
            readEnded = p + std::chrono::microseconds(waited);
            readEndedMicros = lt + waited;
            p = readEnded;
        } else if (readOpen) {
            const int64_t took = gap > wait / 2 ? std::min(lastReadMicros, gap) : gap;
            lastReadMicros = took;
            readEnded = p + scaled(took);
            readEndedMicros = lt + took;
            p = readEnded;
        } else if (gap <= wait / 2) {
            p += scaled(gap); // the program's steps between its calls, or the line's events
        }
        lt = step.micros;
        if (readOpen) {
            const auto into = std::max<Clock::duration>(std::chrono::microseconds(lastReadMicros) / 2, kIntoTheRead);
            // A quarter early: the program found it within its wait when recorded, and a byte
            // early only waits for its read, while one late may miss it.
            send(readValue, readAfterMissing ? readStart + into : readStart + (readEnded - readStart) * 3 / 4);
            lastValueDue = m_lastDue;
            lastReadEnd = readEnded;
            lastReadEndMicros = readEndedMicros;
            readOpen = false;
        } else if (missingOpen) {
            lastReadEnd = readEnded;
            lastReadEndMicros = readEndedMicros;
            missingOpen = false;
        }
        if (step.call && step.kind != Kind::Read)
            afterMissing = false;

        switch (step.kind) {
        case Kind::Read:
            readInSegment = true;
            if (step.value >= 0) {
                readOpen = true;
                readValue = static_cast<uint8_t>(step.value);
                readStart = p;
                readAfterMissing = afterMissing;
                afterMissing = false;
            } else {
                lastValueDue.reset();
                if (m_giveUpExchange != step.exchange) {
                    m_giveUpExchange = step.exchange;
                    m_giveUpAt = p + std::chrono::milliseconds(m_readWaitMs);
                }
                afterMissing = true;
                missingOpen = true;
            }
            break;
        case Kind::Stale: {
            // Bytes that came while no read waited: with the last byte read; after the last read
            // in vain (half-way to the line that dropped them, within a read wait: the program's
            // pace drifts from the log's); at once when no read came since the command (the
            // pause of a Start cycle, a crop's codes: the earlier, the longer the line is quiet
            // after them); and never before the read wait of the exchange's first read in vain.
            const auto halfway = std::clamp<Clock::duration>(std::chrono::microseconds(logGap(lastReadEndMicros, step.micros)) / 2,
                                                             1ms, std::chrono::milliseconds(m_readWaitMs));
            const Clock::time_point after = readInSegment ? lastReadEnd + halfway : at + 1ms;
            const Clock::time_point due = lastValueDue ? *lastValueDue : std::max(after, m_giveUpAt + 1ms);
            for (int64_t n = 0; n < std::min<int64_t>(step.value, 65536); ++n)
                send(0, due);
            break;
        }
        case Kind::Lost:
            m_unplugDue = std::max(lastReadEnd, m_lastDue) + kBeforeUnplug;
            schedule(m_unplugDue, Doing::Unplug);
            break;
        case Kind::Back:
            schedule(std::max(m_unplugDue + 10ms, atLog(step.micros) - kBackEarly), Doing::Replug);
            break;
        case Kind::Stuck:
            m_stopDue = std::max(lastReadEnd, m_lastDue) + 1ms;
            schedule(m_stopDue, Doing::StopReading);
            break;
        case Kind::Unstuck:
            schedule(std::max(m_stopDue + 1ms, atLog(step.micros) - kUnstuckEarly), Doing::ResumeReading);
            break;
        case Kind::ReadWait:
            m_readWaitMs = static_cast<int>(std::clamp<int64_t>(step.value, 1, 60000));
            break;
        default:
            break;
        }
    }
    if (readOpen)
        send(readValue, readAfterMissing ? readStart + kIntoTheRead : p);

    if (command + 1 >= m_script.commands.size() && !m_settings.loop) {
        m_endReached = true;
        m_endAt = m_lastDue + std::chrono::milliseconds(m_readWaitMs) + kEndGrace;
        m_changed.notify_all();
    }
}

void ReplayPlayer::schedule(Clock::time_point due, Doing what)
{
    const auto place = std::upper_bound(m_actions.begin(), m_actions.end(), due,
                                        [](Clock::time_point d, const Action &a) { return d < a.due; });
    m_actions.insert(place, Action{due, what});
    m_changed.notify_all();
}

// Takes a pending action of this kind off the list, for doing it now.
bool ReplayPlayer::takePending(Doing what)
{
    const auto found = std::find_if(m_actions.begin(), m_actions.end(), [&](const Action &a) { return a.what == what; });
    if (found == m_actions.end())
        return false;
    m_actions.erase(found);
    return true;
}

void ReplayPlayer::control()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        const Clock::time_point now = Clock::now();
        if (!m_actions.empty() && m_actions.front().due <= now) {
            const Doing what = m_actions.front().what;
            m_actions.erase(m_actions.begin());
            // Said before it is done: the device may hand over a byte meanwhile.
            if (what == Doing::Unplug || what == Doing::Replug)
                m_lineAway = what == Doing::Unplug;
            else
                m_notReading = what == Doing::StopReading;
            lock.unlock(); // the device's calls take the device, which may be waiting for us
            perform(what);
            lock.lock();
            continue;
        }
        if (m_endReached && m_actions.empty() && !m_finished) {
            if (now >= std::max(m_endAt, m_lastDue)) {
                m_finished = true;
                m_changed.notify_all();
                continue;
            }
            m_changed.wait_until(lock, std::max(m_endAt, m_lastDue));
            continue;
        }
        if (m_actions.empty())
            m_changed.wait(lock);
        else
            m_changed.wait_until(lock, m_actions.front().due);
    }
}

void ReplayPlayer::perform(Doing what)
{
    try {
        switch (what) {
        case Doing::Unplug: m_device.unplug(); break;
        case Doing::Replug:
            m_device.replug();
            if (m_settings.replugged)
                m_settings.replugged(m_device.slavePath());
            break;
        case Doing::StopReading: m_device.setReading(false); break;
        case Doing::ResumeReading: m_device.setReading(true, true); break;
        }
    } catch (const std::exception &e) {
        if (m_settings.tell)
            m_settings.tell(e.what());
    }
}

} // namespace devsim
