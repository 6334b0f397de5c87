/*
 * Turns recorded line logs into the ReplayScript that the player walks through. loadReplayScript
 * has the log reader hand each item to a Loader, which appends steps and exchanges while it
 * tracks, for each run, whether the port was open and the line lost or stuck. Only when every item
 * is in does it choose the one port to play, mark the steps served and build the list of commands,
 * because an event can still change whether an earlier byte reached the device. The steps, modes
 * and portOfStep lists share one index, so whatever adds a step must keep all three in line.
 * replayFiles comes before this and turns a named file or folder into the list of files to read.
 */
#include "ReplayScript.h"

#include "LineLog.h"
#include "line_log_words.h"
#include "record_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace devsim {

namespace {

// A word without a case here becomes Other and is still stored as a step: its time and its call
// flag, which is taken from the word and not from the kind, count when the player paces its
// answers.
ReplayStep::Kind kindOf(linelog::Word word)
{
    using linelog::Word;
    switch (word) {
    case Word::SendByte: return ReplayStep::Kind::Send;
    case Word::ReadByte: return ReplayStep::Kind::Read;
    case Word::Stale: return ReplayStep::Kind::Stale;
    case Word::Lost: return ReplayStep::Kind::Lost;
    case Word::Back: return ReplayStep::Kind::Back;
    case Word::Stuck: return ReplayStep::Kind::Stuck;
    case Word::Unstuck: return ReplayStep::Kind::Unstuck;
    case Word::OpenCom: return ReplayStep::Kind::Open;
    case Word::CloseCom: return ReplayStep::Kind::Close;
    case Word::ReadWait: return ReplayStep::Kind::ReadWait;
    default: return ReplayStep::Kind::Other;
    }
}

// Follows the line through every line of the log, in range or not: whether a command the
// program sent could reach the device. Each run of the program (the items' sequence) has a line
// of its own: two programs recording into one folder are read side by side.
class Loader {
public:
    Loader(ReplayScript &script, const linelog::TimeRange &range) : m_script(script), m_range(range) {}

    void take(linelog::Item &&item)
    {
        if (auto *exchange = std::get_if<linelog::Exchange>(&item)) {
            // An exchange is judged by its first line and kept whole or not at all: the room for
            // all its lines is checked beforehand, so the limit in follow() cannot cut it in the
            // middle.
            const bool kept = (!m_range.bounded() || m_range.contains(exchange->first.line.micros, exchange->first.clock))
                && m_script.steps.size() + exchange->lines.size() <= ReplayScript::kMostSteps;
            if (!kept && m_script.steps.size() + exchange->lines.size() > ReplayScript::kMostSteps)
                m_script.stepsLeftOut = true;
            int index = -1;
            if (kept) {
                index = static_cast<int>(m_script.exchanges.size());
                ReplayExchange out;
                out.kind = linelog::kindName(exchange->kind);
                out.port = exchange->port;
                out.cut = exchange->cut;
                // The lines are followed right after this, with nothing stored in between, so the
                // steps of the exchange lie in one unbroken run from here.
                out.firstStep = m_script.steps.size();
                out.micros = exchange->first.line.micros;
                out.file = exchange->first.file;
                out.lineNumber = exchange->first.lineNumber;
                m_script.exchanges.push_back(std::move(out));
            }
            // Lines that are not kept are followed too. With a range that starts after the
            // OPENCOM, the state still says that the port is open, and the sends inside the range
            // count as having reached the device. The reference stays good through the loop
            // because follow() never calls stateOf(), whose resize could move the states.
            LineState &state = stateOf(exchange->sequence);
            for (const linelog::LogLine &line : exchange->lines)
                follow(state, line, exchange->port, kept, index);
            return;
        }
        const auto &outside = std::get<linelog::OutsideLine>(item);
        const bool kept = !m_range.bounded() || m_range.contains(outside.line.line.micros, outside.line.clock);
        follow(stateOf(outside.sequence), outside.line, outside.port, kept, -1);
    }

    std::vector<std::string> ports; // by port index
    // One entry per step, pushed together with it: the index into ports, or 255 for a port that
    // got no place there.
    std::vector<uint8_t> portOfStep;

private:
    // A run's line as its log leaves it.
    struct LineState {
        bool portOpen = false;
        bool lost = false;
        bool stuck = false;
        // Index into the script's steps of the run's latest call, or -1 when there was none or it
        // was not kept.
        long lastCall = -1;
    };

    LineState &stateOf(uint32_t sequence)
    {
        if (m_states.size() <= sequence)
            m_states.resize(sequence + 1);
        return m_states[sequence];
    }

    uint8_t portIndex(const std::string &port)
    {
        const auto found = std::find(ports.begin(), ports.end(), port);
        if (found != ports.end())
            return static_cast<uint8_t>(found - ports.begin());
        // Indexes in use run from 0 to 254, so 255 is free to mean no port: with 255 names stored,
        // the test 255 < ports.size() in loadReplayScript fails and the step is not served.
        if (ports.size() >= 255)
            return 255; // a log naming that many ports is played on none of them beyond these
        ports.push_back(port);
        return static_cast<uint8_t>(ports.size() - 1);
    }

    // The call before an event: whether its byte went out depends on the event.
    void settleLastSend(const LineState &state, bool wentOut)
    {
        if (state.lastCall >= 0 && m_script.steps[state.lastCall].kind == ReplayStep::Kind::Send)
            m_script.steps[state.lastCall].reachedDevice = wentOut && state.portOpen;
    }

    void follow(LineState &state, const linelog::LogLine &line, const std::string &port, bool kept, int exchange)
    {
        const ReplayStep::Kind kind = kindOf(line.line.word);
        const bool call = linelog::isCall(line.line.word);
        // Without this, an event after a call that was left out would settle an older send that it
        // has nothing to do with.
        if (call)
            state.lastCall = -1; // until it is kept below
        switch (kind) {
        case ReplayStep::Kind::Open:
            state.portOpen = line.line.value != 0;
            // An OPENCOM starts with a fresh line, even when it failed: spells from before it do
            // not carry over.
            state.lost = state.stuck = false;
            break;
        // A lost or stuck mark may stay, since a send needs the port open as well and the next
        // OPENCOM clears both.
        case ReplayStep::Kind::Close: state.portOpen = false; break;
        case ReplayStep::Kind::Lost:
            state.lost = true;
            settleLastSend(state, false);
            break;
        case ReplayStep::Kind::Back:
            state.lost = false;
            // For example, after a loss a send is stored as not having reached the device; when
            // the next event is the line coming back, that same send is turned to reached and
            // becomes a command of the replay.
            settleLastSend(state, true); // reopened at the start of the call, before its byte
            break;
        case ReplayStep::Kind::Stuck:
            state.stuck = true;
            settleLastSend(state, false);
            break;
        case ReplayStep::Kind::Unstuck:
            state.stuck = false;
            settleLastSend(state, true);
            break;
        default: break;
        }
        // This limit is met by lines outside exchanges, which arrive one at a time. The state
        // above is already updated, so later lines are still judged rightly.
        if (kept && m_script.steps.size() >= ReplayScript::kMostSteps) {
            m_script.stepsLeftOut = true;
            kept = false;
        }
        if (!kept)
            return;
        ReplayStep step;
        step.kind = kind;
        step.call = call;
        step.micros = line.line.micros;
        step.value = line.line.value;
        step.exchange = exchange;
        step.file = line.file;
        step.lineNumber = line.lineNumber;
        // A first judgement from the state before the call; an event that follows it may overturn
        // this through settleLastSend().
        step.reachedDevice = kind == ReplayStep::Kind::Send && state.portOpen && !state.lost && !state.stuck;
        if (call)
            state.lastCall = static_cast<long>(m_script.steps.size());
        if (kind == ReplayStep::Kind::Open) {
            // Pads with empty strings so that the mode lands at the index of the step pushed
            // below: with 3 steps stored, modes grows to 4 and the text goes to modes[3].
            m_script.modes.resize(m_script.steps.size() + 1);
            m_script.modes.back() = line.line.argument;
        }
        m_script.steps.push_back(step);
        // An OPENCOM is filed under the port that its own mode names, not the one given with the
        // item.
        portOfStep.push_back(portIndex(kind == ReplayStep::Kind::Open ? linelog::portOfMode(line.line.argument) : port));
    }

    ReplayScript &m_script;
    const linelog::TimeRange &m_range;
    std::vector<LineState> m_states; // by sequence
};

} // namespace

std::string ReplayScript::where(const ReplayStep &step) const
{
    const std::string file = step.file < files.size() ? files[step.file] : std::string("(log)");
    return file + ":" + std::to_string(step.lineNumber);
}

std::string ReplayScript::where(const ReplayExchange &exchange) const
{
    const std::string file = exchange.file < files.size() ? files[exchange.file] : std::string("(log)");
    return file + ":" + std::to_string(exchange.lineNumber);
}

std::string ReplayScript::text(std::size_t index) const
{
    // Throws std::out_of_range for an index past the last step.
    const ReplayStep &step = steps.at(index);
    const std::string value = std::to_string(step.value);
    switch (step.kind) {
    case ReplayStep::Kind::Send: return std::string(ELEXS_LOG_WORD(SENDBYTE)) + " " + value;
    case ReplayStep::Kind::Read: return std::string(ELEXS_LOG_WORD(READBYTE)) + " -> " + value;
    case ReplayStep::Kind::Stale: return std::string(ELEXS_LOG_WORD(STALE)) + " " + value;
    case ReplayStep::Kind::Lost: return ELEXS_LOG_WORD(LOST);
    case ReplayStep::Kind::Back: return ELEXS_LOG_WORD(BACK);
    case ReplayStep::Kind::Stuck: return ELEXS_LOG_WORD(STUCK);
    case ReplayStep::Kind::Unstuck: return ELEXS_LOG_WORD(UNSTUCK);
    case ReplayStep::Kind::Open:
        return std::string(ELEXS_LOG_WORD(OPENCOM)) + " " + (index < modes.size() ? modes[index] : std::string()) + " -> " + value;
    case ReplayStep::Kind::Close: return ELEXS_LOG_WORD(CLOSECOM);
    case ReplayStep::Kind::ReadWait: return std::string(ELEXS_LOG_WORD(READWAIT)) + " " + value;
    case ReplayStep::Kind::Other: break;
    }
    return "(a line of the log)";
}

// Exchanges with no command that reached the device on the played port keep a negative
// firstCommand and are not counted.
std::size_t ReplayScript::playableExchanges() const
{
    return static_cast<std::size_t>(std::count_if(exchanges.begin(), exchanges.end(),
                                                  [](const ReplayExchange &e) { return e.firstCommand >= 0; }));
}

// For a folder, an empty result always comes with *error set, so error must not be null; on
// success *error is left as it was.
std::vector<std::string> replayFiles(const std::string &named, std::string *error)
{
    struct stat info {};
    if (::stat(named.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {named}; // a missing or unreadable file is told by the reader, as a bad file
    const int fd = ::open(named.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    elexs_record_file *found = nullptr;
    const long count = fd < 0 ? -1 : elexs_record_list_files(fd, 0, &found);
    // Saved before close(), which may overwrite errno.
    const int failure = errno;
    if (fd >= 0)
        ::close(fd);
    // The library's own rule and order: regular files named as it names them, oldest first by
    // when each was last written, as velorin-log reads them and the bound removes them.
    const std::string folder = named.back() == '/' ? named : named + '/';
    // The names are copied into strings here, before the list that holds them is freed. The call
    // to back() above is sound because stat() fails on an empty path, which has returned by then.
    std::vector<std::string> files;
    for (long i = 0; i < count; ++i)
        files.push_back(folder + found[i].name);
    elexs_record_free_files(found, count);
    if (count < 0)
        *error = named + ": " + std::strerror(failure);
    else if (files.empty())
        *error = named + ": no record files (record-*.log) in this folder";
    return files;
}

ReplayScript loadReplayScript(const std::vector<std::string> &files, const linelog::TimeRange &range,
                              const ReplayProblem &onProblem)
{
    ReplayScript script;
    // The file numbers in steps and exchanges index this list, which is how where() finds the name
    // to show.
    script.files = files;
    Loader loader(script, range);
    const linelog::ReadFigures figures = linelog::readExchanges(
        files, [&](linelog::Item &&item) { loader.take(std::move(item)); },
        [&](const std::string &file, std::uint64_t lineNumber, const std::string &reason) {
            if (onProblem)
                onProblem(lineNumber > 0 ? file + ":" + std::to_string(lineNumber) + ": " + reason
                                         : file + ": " + reason);
        });
    script.goodLines = figures.goodLines;
    script.badLines = figures.badLines;
    script.onlyUnreadableFiles = figures.onlyUnreadableFiles();

    // The port of the first kept exchange that names one is played. If none does, port stays
    // empty, no step is served and there are no commands.
    for (const ReplayExchange &exchange : script.exchanges) {
        if (!exchange.port.empty()) {
            script.port = exchange.port;
            break;
        }
    }
    // Only pads at the end: modes never outgrows steps, and after this each step has an entry.
    script.modes.resize(script.steps.size());
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        ReplayStep &step = script.steps[i];
        step.served = !script.port.empty() && loader.portOfStep[i] < loader.ports.size()
            && loader.ports[loader.portOfStep[i]] == script.port;
        if (step.kind == ReplayStep::Kind::Send && step.served && step.reachedDevice) {
            // firstCommand indexes commands, not steps, so it is taken before the push. With steps
            // open, send, read, send, all served and both sends having reached the device,
            // commands becomes {1, 3} and firstCommand is 0.
            if (step.exchange >= 0 && script.exchanges[step.exchange].firstCommand < 0)
                script.exchanges[step.exchange].firstCommand = static_cast<int>(script.commands.size());
            script.commands.push_back(i);
        }
    }
    for (std::size_t e = 0; e < script.exchanges.size(); ++e) {
        if (!script.exchanges[e].port.empty() && script.exchanges[e].port != script.port) {
            // The old count is compared, so only the first such exchange is remembered.
            if (script.otherPortExchanges++ == 0)
                script.firstOtherPortExchange = e;
        }
    }
    return script;
}

} // namespace devsim
