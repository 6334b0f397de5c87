// velorin-log summary: a short plain text for a technician: when, which ports, how many
// exchanges of each kind, which were spoiled, every time the serial line was away and every
// stuck output with how long it lasted, the lines the log itself lost, and the range of the
// readouts.
#include "Commands.h"
#include "LineLog.h"
#include "InputCheck.h"
#include "LogOptions.h"
#include "PrintableText.h"
#include "ReadoutFormat.h"
#include "SystemFiles.h"

#include "files.h"
#include "record_setting.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "Usage: velorin-log summary [LOG...] [--from TIME] [--to TIME]\n"
    "What the line logs named (the record when none is; - is standard input) hold, in short:\n"
    "span, ports, exchanges by kind, missing and stale bytes, serial line away, stuck output,\n"
    "record lines lost, empty files, the range of the readouts. TIME: log seconds (754.2),\n"
    "clock time (2026-12-19T10:32:05) or a time of day (12:15:41) on the log's only day. See\n"
    "velorin-log(1).\n";

// Lists longer than this are cut short with "and N more".
constexpr std::size_t kListed = 10;
// Episodes of the serial line away, of stuck output, and gaps of lines the log lost are listed
// one by one up to this many; the rest are counted.
constexpr std::size_t kEpisodesListed = 100;
// Port modes counted one by one, the first this many seen: a log of a few ports has a few, and
// one with thousands (a broken or crafted one) is summed up in bounded memory all the same.
constexpr std::size_t kModesCounted = 1000;

// The clock time is preferred; without one the log's own seconds are given, the microseconds
// padded to six digits: 754200000 becomes "754.200000 s of the log".
std::string moment(const linelog::LogLine &line)
{
    if (line.clock)
        return linelog::formatWallClock(*line.clock);
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%06lld s of the log", static_cast<long long>(line.line.micros / 1000000),
                  static_cast<long long>(line.line.micros % 1000000));
    return text;
}

// Gets coarser as it gets longer, dropping what is below the last unit shown: 125 s gives "2 min
// 05 s", and 7500 s gives "2 h 05 min" (7500 / 60 = 125, 125 % 60 = 5).
std::string duration(std::int64_t micros)
{
    char text[48];
    const double seconds = static_cast<double>(micros) / 1e6;
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds / 60),
                      static_cast<int>(seconds) % 60);
    else
        std::snprintf(text, sizeof text, "%d h %02d min", static_cast<int>(seconds / 3600),
                      static_cast<int>(seconds) / 60 % 60);
    return text;
}

struct Episode {
    std::string port;
    linelog::LogLine began;
    bool ended = false;
    linelog::LogLine end;
    std::string endedBy;  // "back", "moving again", "port closed", "port opened again"
    // The run of the program it is of (the item's sequence): only that run's lines end it.
    std::uint32_t sequence = 0;
};

// Every episode of one kind: the first ones in full, the rest as a count and a length, so a
// record of any size is summed up in flat memory. At most one is open in each run.
struct Episodes {
    std::vector<Episode> listed;
    std::vector<Episode> beyond;  // open ones beyond the listed ones, one a run at most
    std::size_t more = 0;
    std::int64_t moreMicros = 0;

    Episode *open(std::uint32_t sequence)
    {
        for (Episode &episode : beyond) {
            if (episode.sequence == sequence)
                return &episode;
        }
        for (auto episode = listed.rbegin(); episode != listed.rend(); ++episode) {
            if (!episode->ended && episode->sequence == sequence)
                return &*episode;
        }
        return nullptr;
    }
    void begin(Episode episode)
    {
        if (listed.size() < kEpisodesListed)
            listed.push_back(std::move(episode));
        else
            beyond.push_back(std::move(episode));
    }
    void end(const linelog::LogLine &line, const char *by, std::uint32_t sequence)
    {
        Episode *episode = open(sequence);
        if (episode == nullptr)
            return;
        episode->ended = true;
        episode->end = line;
        episode->endedBy = by;
        if (episode >= beyond.data() && episode < beyond.data() + beyond.size()) {
            ++more;
            moreMicros += line.line.micros - episode->began.line.micros;
            beyond.erase(beyond.begin() + (episode - beyond.data()));
        }
    }
};

// Lines the library could not write into the log (a full disk, a file size limit), told by the
// LOSTLINES line before the first line written again.
struct Gaps {
    std::vector<std::string> listed;
    std::size_t count = 0;
    unsigned long long lines = 0;
};

// The files read that hold no byte. A part of the record is begun with a CLOCK line at once: one
// that holds nothing was begun when that line could not be written (the disk was full, or a file
// size limit), and every line meant for it was lost.
std::vector<std::string> emptyFiles(const std::vector<std::string> &logs)
{
    std::vector<std::string> empty;
    for (const std::string &log : logs) {
        if (log == "-" || !systemfiles::statusOf(log).regular)
            continue;
        std::FILE *file = systemfiles::openFile(log, "rb");
        if (file == nullptr)
            continue;  // told by the reading
        if (std::fgetc(file) == EOF && !std::ferror(file))
            empty.push_back(log);
        std::fclose(file);
    }
    return empty;
}

bool isRecordPart(const std::string &file)
{
    const std::size_t slash = file.find_last_of(elexs_separator[0] == '/' ? "/" : "\\/");
    return elexs_is_record_file_name(file.substr(slash == std::string::npos ? 0 : slash + 1).c_str()) != 0;
}

// lines holds the first entries and total how many there were: 10 lines with a total of 13 print
// "and 3 more".
void printList(const std::vector<std::string> &lines, std::size_t total)
{
    for (const std::string &line : lines)
        std::printf("  %s\n", line.c_str());
    if (total > lines.size())
        std::printf("  and %zu more\n", total - lines.size());
}

class Summary {
public:
    explicit Summary(const linelog::TimeRange &range) : m_range(range) {}

    void take(const linelog::Item &item)
    {
        if (const auto *exchange = std::get_if<linelog::Exchange>(&item)) {
            if (!m_range.contains(exchange->first.line.micros, exchange->first.clock))
                return;
            takeExchange(*exchange);
            // Read with the events and each exchange's first and last line alone (a port's
            // opening and closing is never inside an exchange): what the summary tells.
            for (const linelog::LogLine &line : exchange->lines)
                takeLine(line, exchange->sequence);
        } else {
            const linelog::OutsideLine &outside = std::get<linelog::OutsideLine>(item);
            if (m_range.contains(outside.line.line.micros, outside.line.clock))
                takeLine(outside.line, outside.sequence);
        }
    }

    void print(const std::vector<std::string> &logs, const linelog::ReadFigures &figures)
    {
        std::printf("Read: %zu file%s, %llu line%s", logs.size(), logs.size() == 1 ? "" : "s",
                    static_cast<unsigned long long>(figures.goodLines), figures.goodLines == 1 ? "" : "s");
        if (figures.badLines > 0)
            std::printf(", %llu bad (told above, left out)", static_cast<unsigned long long>(figures.badLines));
        if (figures.truncatedLines > 0)
            std::printf(", %llu cut short at the end of a file (left out)",
                        static_cast<unsigned long long>(figures.truncatedLines));
        std::printf(".\n");
        printEmptyFiles(emptyFiles(logs));
        if (!m_any) {
            std::printf("Nothing in the log%s.\n", m_range.bounded() ? " between --from and --to" : "");
            return;
        }
        std::printf("Span: %s to %s", moment(m_first).c_str(), moment(m_last).c_str());
        if (!m_first.clock && !m_last.clock)
            std::printf(" (the log has no CLOCK line: its own seconds)");
        else if (!m_first.clock || !m_last.clock)
            std::printf(" (the log gives no clock time for %s)", m_first.clock ? "its end" : "its start");
        std::printf(".\n");

        std::printf("\nPorts\n");
        if (m_opens.empty())
            std::printf("  none opened\n");
        printOpens();
        if (m_failedTotal > 0) {
            std::printf("  failed opens: %zu\n", m_failedTotal);
            printList(m_failed, m_failedTotal);
        }
        if (m_changeTotal > 0) {
            std::printf("  port changes: %zu\n", m_changeTotal);
            printList(m_changes, m_changeTotal);
        }

        std::printf("\nExchanges: %llu\n", m_exchanges);
        for (const auto &[kind, count] : m_byKind) {
            const char *name = linelog::kindName(kind);
            std::printf("  %-8s %llu\n", *name != '\0' ? name : "unknown", count);
        }
        if (m_cut > 0)
            std::printf("  cut off (incomplete in the log): %llu\n", m_cut);
        std::printf("  with missing bytes (reads that got no answer): %zu, %llu reads in all\n", m_missingTotal,
                    m_missingReads);
        printList(m_missing, m_missingTotal);
        std::printf("  with stale bytes (late or extra bytes dropped): %zu, %lld bytes in all\n", m_staleTotal,
                    m_staleBytes);
        printList(m_stale, m_staleTotal);

        printEpisodes("Serial line away", "lost", m_lost);
        printEpisodes("Stuck output", "stuck", m_stuck);
        printGaps();

        std::printf("\nReadouts at the end of the exchanges\n");
        if (m_answered == 0) {
            std::printf("  no sample answered\n");
        } else {
            const QLocale c = QLocale::c();
            std::printf("  right readout (the sample): %s to %s\n",
                        readoutText(Readout::Right, m_lowest, c).toStdString().c_str(),
                        readoutText(Readout::Right, m_highest, c).toStdString().c_str());
            std::printf("  left readout (doubled):     %s to %s\n",
                        readoutText(Readout::Left, m_lowest, c).toStdString().c_str(),
                        readoutText(Readout::Left, m_highest, c).toStdString().c_str());
        }
        if (m_unanswered > 0)
            std::printf("  no answer (%s / %s shown): %llu exchange%s\n",
                        readoutText(Readout::Left, -1, QLocale::c()).toStdString().c_str(),
                        readoutText(Readout::Right, -1, QLocale::c()).toStdString().c_str(), m_unanswered,
                        m_unanswered == 1 ? "" : "s");
    }

private:
    // The most frequent modes, then the rest as a count.
    void printOpens() const
    {
        std::vector<std::pair<std::string, unsigned long long>> modes(m_opens.begin(), m_opens.end());
        // The map hands the modes over in name order, and the stable sort keeps that order among
        // modes opened equally often, so the same log prints the same list.
        std::stable_sort(modes.begin(), modes.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        if (modes.size() > kListed)
            modes.resize(kListed);
        unsigned long long told = 0;
        for (const auto &[mode, count] : modes) {
            std::printf("  opened %s, %llu time%s\n", mode.c_str(), count, count == 1 ? "" : "s");
            told += count;
        }
        // Covers both the modes cut from the list and those never stored because m_opens was full:
        // with 50 opens in all and 45 told, 5 more are reported.
        if (m_openTotal > told)
            std::printf("  and %llu more opens in other modes\n", m_openTotal - told);
    }

    void printEpisodes(const char *title, const char *what, const Episodes &all)
    {
        std::vector<Episode> episodes = all.listed;
        episodes.insert(episodes.end(), all.beyond.begin(), all.beyond.end());
        std::printf("\n%s: %zu\n", title, episodes.size() + all.more);
        for (const Episode &episode : episodes) {
            std::printf("  %s %s at %s", episode.port.c_str(), what, moment(episode.began).c_str());
            if (episode.ended)
                std::printf(", %s at %s: %s\n", episode.endedBy.c_str(), moment(episode.end).c_str(),
                            duration(episode.end.line.micros - episode.began.line.micros).c_str());
            else
                std::printf(", still %s when the log ends (%s): at least %s\n", what,
                            moment(lastOf(episode.sequence)).c_str(),
                            duration(lastOf(episode.sequence).line.micros - episode.began.line.micros).c_str());
        }
        if (all.more > 0)
            std::printf("  and %zu more, %s in all\n", all.more, duration(all.moreMicros).c_str());
    }

    static void printEmptyFiles(const std::vector<std::string> &empty)
    {
        if (empty.empty())
            return;
        std::vector<std::string> listed;
        for (std::size_t i = 0; i < empty.size() && i < kListed; ++i)
            listed.push_back(printable(empty[i])
                             + (isRecordPart(empty[i]) ? ": a part of the record begun while the disk was full (or at a "
                                                         "file size limit), its lines lost"
                                                       : ""));
        std::printf("Empty files: %zu\n", empty.size());
        printList(listed, empty.size());
    }

    void printGaps() const
    {
        std::printf("\nRecord lines lost: %llu", m_gaps.lines);
        if (m_gaps.count > 0)
            std::printf(", in %zu gap%s (the disk full, or a file size limit)", m_gaps.count,
                        m_gaps.count == 1 ? "" : "s");
        std::printf("\n");
        printList(m_gaps.listed, m_gaps.count);
    }

    // A LOSTLINES line: its count went missing since the last line written before it (the
    // CLOCK line between them is written after the gap) when that is in the same file; else as
    // the file began.
    void takeGap(const linelog::LogLine &line)
    {
        const unsigned long long lost = static_cast<unsigned long long>(std::max<std::int64_t>(line.line.value, 0));
        m_gaps.lines += lost;
        ++m_gaps.count;
        if (m_gaps.listed.size() >= kEpisodesListed)
            return;
        std::string told = std::to_string(lost) + " lost";
        const linelog::LogLine *written = lastWrittenIn(line.file);
        if (written != nullptr)
            told += " between " + moment(*written) + " and " + moment(line) + ": "
                    + duration(line.line.micros - written->line.micros);
        else
            told += " before " + moment(line) + ", as a file of the log began";
        m_gaps.listed.push_back(told);
    }

    // Counts one exchange from the reader's own findings. Its lines are given to takeLine
    // separately, so nothing here touches the span, the ports or the episodes.
    void takeExchange(const linelog::Exchange &exchange)
    {
        ++m_exchanges;
        ++m_byKind[exchange.kind];
        if (exchange.cut)
            ++m_cut;
        const std::string where = moment(exchange.first) + " " + (exchange.kind == linelog::ExchangeKind::Unknown
                                                                       ? std::string("(part of an exchange)")
                                                                       : std::string(linelog::kindName(exchange.kind)));
        if (exchange.missing > 0) {
            m_missingReads += static_cast<unsigned long long>(exchange.missing);
            // Only the first kListed texts are stored, but the totals go on counting, which bounds
            // the memory and still lets printList say how many were left out. The stale bytes,
            // failed opens and port changes work the same way.
            if (m_missing.size() < kListed)
                m_missing.push_back(where + ": " + std::to_string(exchange.missing) + " missing");
            ++m_missingTotal;
        }
        if (exchange.stale > 0) {
            m_staleBytes += exchange.stale;
            if (m_stale.size() < kListed)
                m_stale.push_back(where + ": " + std::to_string(exchange.stale) + " stale");
            ++m_staleTotal;
        }
        // An exchange without a last burst value counts as neither answered nor unanswered.
        if (const std::optional<int> sample = exchange.lastBurstValue()) {
            if (*sample < 0) {
                ++m_unanswered;
            } else {
                // The first answered sample sets both ends; compared with the initial 0 instead,
                // samples 40, 25 and 60 would give 0 to 60 rather than 25 to 60.
                m_lowest = m_answered == 0 ? *sample : std::min(m_lowest, *sample);
                m_highest = m_answered == 0 ? *sample : std::max(m_highest, *sample);
                ++m_answered;
            }
        }
    }

    // Where and when the line was, without its text: read for every line of a long record.
    // Kept by file, since two runs read side by side interleave their files' lines.
    void noteWritten(const linelog::LogLine &line)
    {
        if (m_writtenIn.size() <= line.file)
            m_writtenIn.resize(line.file + 1);
        std::optional<linelog::LogLine> &written = m_writtenIn[line.file];
        if (!written)
            written.emplace();
        written->file = line.file;
        written->line.micros = line.line.micros;
        written->clock = line.clock;
    }

    const linelog::LogLine *lastWrittenIn(std::uint32_t file) const
    {
        return file < m_writtenIn.size() && m_writtenIn[file] ? &*m_writtenIn[file] : nullptr;
    }

    // The last line of a run of the program: where the log of that run ends.
    const linelog::LogLine &lastOf(std::uint32_t sequence) const
    {
        return sequence == m_lastSequence || sequence >= m_lastOfRun.size() ? m_last : m_lastOfRun[sequence];
    }

    void takeLine(const linelog::LogLine &line, std::uint32_t sequence)
    {
        if (line.line.word == linelog::Word::LostLines)
            takeGap(line);
        else if (line.line.word != linelog::Word::Clock)
            noteWritten(line);
        if (!m_any)
            m_first = line;
        if (m_any && sequence != m_lastSequence) {
            // Two runs read side by side: each one's last line kept when the other's come.
            if (m_lastOfRun.size() <= m_lastSequence)
                m_lastOfRun.resize(m_lastSequence + 1);
            m_lastOfRun[m_lastSequence] = m_last;
        }
        m_any = true;
        m_last = line;
        m_lastSequence = sequence;
        using linelog::Word;
        switch (line.line.word) {
        case Word::OpenCom:
            m_lost.end(line, "port opened again", sequence);
            m_stuck.end(line, "port opened again", sequence);
            if (line.line.value != 0) {
                const std::string mode = printable(line.line.argument);
                ++m_openTotal;
                if (const auto counted = m_opens.find(mode); counted != m_opens.end())
                    ++counted->second;
                else if (m_opens.size() < kModesCounted)
                    m_opens.emplace(mode, 1);
                const std::string port = printable(linelog::portOfMode(line.line.argument));
                if (m_portInUse.size() <= sequence)
                    m_portInUse.resize(sequence + 1);
                std::string &portInUse = m_portInUse[sequence];
                if (!portInUse.empty() && port != portInUse) {
                    if (m_changes.size() < kListed)
                        m_changes.push_back(portInUse + " to " + port + " at " + moment(line));
                    ++m_changeTotal;
                }
                portInUse = port;
            } else {
                if (m_failed.size() < kListed)
                    m_failed.push_back(printable(line.line.argument) + " at " + moment(line));
                ++m_failedTotal;
            }
            break;
        case Word::CloseCom:
            m_lost.end(line, "port closed", sequence);
            m_stuck.end(line, "port closed", sequence);
            break;
        case Word::Lost:
            if (!m_lost.open(sequence))
                m_lost.begin(Episode{printable(line.line.argument), line, false, {}, {}, sequence});
            break;
        case Word::Back:
            m_lost.end(line, "back", sequence);
            break;
        case Word::Stuck:
            if (!m_stuck.open(sequence))
                m_stuck.begin(Episode{printable(line.line.argument), line, false, {}, {}, sequence});
            break;
        case Word::Unstuck:
            m_stuck.end(line, "moving again", sequence);
            break;
        default:
            break;
        }
    }

    const linelog::TimeRange &m_range;
    bool m_any = false;
    linelog::LogLine m_first;
    linelog::LogLine m_last;
    std::uint32_t m_lastSequence = 0;
    std::vector<linelog::LogLine> m_lastOfRun;  // by sequence, once another's line came after
    std::map<std::string, unsigned long long> m_opens;  // at most kModesCounted
    unsigned long long m_openTotal = 0;
    std::vector<std::string> m_failed;
    std::size_t m_failedTotal = 0;
    std::vector<std::string> m_changes;
    std::size_t m_changeTotal = 0;
    std::vector<std::string> m_portInUse;  // by sequence: each run of the program its own
    unsigned long long m_exchanges = 0;
    // By kind, in the kinds' order: a kind added to the reader is counted with no change here.
    std::map<linelog::ExchangeKind, unsigned long long> m_byKind;
    unsigned long long m_cut = 0;
    std::vector<std::string> m_missing;
    std::size_t m_missingTotal = 0;
    unsigned long long m_missingReads = 0;
    std::vector<std::string> m_stale;
    std::size_t m_staleTotal = 0;
    long long m_staleBytes = 0;
    Episodes m_lost;
    Episodes m_stuck;
    Gaps m_gaps;
    std::vector<std::optional<linelog::LogLine>> m_writtenIn;  // by file: its last line but a CLOCK or LOSTLINES line
    unsigned long long m_answered = 0;
    unsigned long long m_unanswered = 0;
    int m_lowest = 0;
    int m_highest = 0;
};

} // namespace

int runSummaryCommand(int argc, char **argv)
{
    const AcceptedLogOptions accepted{"summary", kUsage};
    int status = 0;
    const std::optional<LogOptions> options = parseLogOptions(argc, argv, accepted, &status);
    if (!options)
        return status;
    Summary summary(options->range);
    linelog::AssemblerOptions eventsAndEnds;
    eventsAndEnds.keepEveryCall = false;
    const linelog::ReadFigures figures = linelog::readExchanges(
        options->logs, [&summary](linelog::Item &&item) { summary.take(item); }, linelog::tellProblemOnStderr,
        eventsAndEnds);
    // A log that is not there has nothing to sum up: what the reading told is the answer.
    if (tellNoLineWasOne("summary", options->logs, figures) || figures.onlyUnreadableFiles())
        return 1;
    summary.print(options->logs, figures);
    return tellReadingEnd("summary", figures);
}
