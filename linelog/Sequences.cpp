#include "Sequences.h"

#include "BatchedLineReader.h"
#include "SystemReading.h"
#include "record_name.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace linelog {

namespace {

// The name without its folder ('/' and, as Windows names a file, '\').
std::string_view baseName(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A record file's run (record-<UTC start>-<pid>) and part; part 0 for any other name.
struct RecordName {
    std::string_view run;
    unsigned part = 0;
};

RecordName recordName(const std::string &path)
{
    const std::string_view name = baseName(path);
    std::size_t runLength = 0;
    const unsigned part = elexs_record_file_part(name.data(), name.size(), &runLength);
    return part == 0 ? RecordName{} : RecordName{name.substr(0, runLength), part};
}

std::int64_t floorDivide(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The clock time (UTC milliseconds) of a line of text at micros, dated by a CLOCK line.
std::int64_t datedBy(const LineView &clock, std::int64_t micros)
{
    return clock.clock.utcMillis + floorDivide(micros - clock.micros, 1000);
}

// The whole lines of text that parse, in order; the first skipped when it may be cut (text
// read from within a file).
template <typename Take>
void eachLine(std::string_view text, bool firstIsWhole, Take take)
{
    std::size_t begin = 0;
    if (!firstIsWhole) {
        const std::size_t end = text.find('\n');
        begin = end == std::string_view::npos ? text.size() : end + 1;
    }
    std::string reason;
    LineView line;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            break;  // cut off by the look's end, or by the writer's: not a line to go by
        std::string_view lineText = text.substr(begin, end - begin);
        begin = end + 1;
        if (!lineText.empty() && lineText.back() == '\r')
            lineText.remove_suffix(1);
        if (parseLine(lineText, &line, &reason) && !take(line))
            return;
    }
}

// What can be read of a file twice: a regular file's (standard input and pipes are read once,
// by the reading proper).
std::FILE *openToLookAt(const std::string &name)
{
    return name == "-" || !isPlainFile(name) ? nullptr : openLog(name);
}

// The clock time of a file's first line, from the first CLOCK line among its first few: every
// file of a record, and every trace, begins with one. None for a file that cannot be looked at
// (standard input, a pipe) or has no CLOCK line there.
std::optional<std::int64_t> firstClockOf(const std::string &name)
{
    std::FILE *file = openToLookAt(name);
    if (file == nullptr)
        return std::nullopt;
    std::string head;
    const bool read = readLogBytes(file, 0, LineReader::kLongestLine, &head);
    std::fclose(file);
    std::optional<std::int64_t> firstMicros;
    std::optional<std::int64_t> at;
    if (read) {
        eachLine(head, true, [&](const LineView &line) {
            if (!firstMicros)
                firstMicros = line.micros;
            if (line.word != Word::Clock)
                return true;
            at = datedBy(line, *firstMicros);
            return false;
        });
    }
    return at;
}

// The clock time of a file's last whole line, from the last CLOCK line before it: one comes at
// least once a minute of lines, so the file's last few hundred kilobytes hold it.
std::optional<std::int64_t> lastClockOf(const std::string &name)
{
    std::FILE *file = openToLookAt(name);
    if (file == nullptr)
        return std::nullopt;
    std::optional<std::int64_t> at;
    std::string tail;
    for (const std::size_t back : {std::size_t{64} << 10, std::size_t{1} << 20}) {
        if (!readLogBytes(file, -static_cast<std::int64_t>(back), back, &tail))
            break;
        std::optional<LineView> clock;
        std::int64_t lastMicros = 0;
        eachLine(tail, tail.size() < back, [&](const LineView &line) {
            if (line.word == Word::Clock)
                clock = line;
            lastMicros = line.micros;
            return true;
        });
        if (clock) {
            at = datedBy(*clock, lastMicros);
            break;
        }
        if (tail.size() < back)
            break;  // the whole file looked at
    }
    std::fclose(file);
    return at;
}

// The clock time an item is placed by: its first line's, else that of the item before it in
// its sequence.
std::int64_t placeOf(const Item &item, std::int64_t before)
{
    const LogLine &line = std::holds_alternative<Exchange>(item) ? std::get<Exchange>(item).first
                                                                 : std::get<OutsideLine>(item).line;
    return line.clock ? line.clock->utcMillis : before;
}

} // namespace

bool continuesRun(const std::string &before, const std::string &after)
{
    const RecordName first = recordName(before);
    const RecordName second = recordName(after);
    return first.part != 0 && second.part == first.part + 1 && first.run == second.run;
}

std::vector<std::vector<std::uint32_t>> fileSequences(const std::vector<std::string> &files)
{
    std::vector<std::vector<std::uint32_t>> sequences;
    std::map<std::string_view, std::size_t> ofRun;
    std::vector<std::string_view> runs;  // by file
    for (std::uint32_t i = 0; i < files.size(); ++i) {
        const RecordName name = recordName(files[i]);
        if (name.part == 0) {
            sequences.push_back({i});
            continue;
        }
        const auto [at, added] = ofRun.emplace(name.run, sequences.size());
        if (added)
            sequences.emplace_back();
        sequences[at->second].push_back(i);
    }
    for (std::vector<std::uint32_t> &sequence : sequences) {
        std::stable_sort(sequence.begin(), sequence.end(), [&files](std::uint32_t a, std::uint32_t b) {
            return recordName(files[a]).part < recordName(files[b]).part;
        });
    }
    return sequences;
}

struct SequencedReading::State {
    struct Sequence {
        std::vector<std::uint32_t> files;
        // Read beside the sequences before it that are still open: it overlaps in time one of
        // the sequences since the last that was read alone. Then it is opened once the items
        // read reach at, the clock time of its first line; else once every one before has ended.
        bool beside = false;
        std::int64_t at = std::numeric_limits<std::int64_t>::min();
    };
    // A sequence being read: its own reader and assembler, and the items it has handed on that
    // wait for another sequence's earlier ones.
    struct Stream {
        std::uint32_t number = 0;
        const Sequence *sequence = nullptr;
        bool sameFiles = false;  // its files are the reading's, in their order: no index to map
        std::unique_ptr<BatchedLineReader> reader;
        std::unique_ptr<ExchangeAssembler> assembler;
        std::deque<std::pair<std::int64_t, Item>> waiting;
        std::int64_t at = 0;  // the place of its last item
        bool ended = false;
    };

    State(const std::vector<std::string> &names, ItemHandler handler, ProblemHandler problems,
          AssemblerOptions assemblerOptions)
        : files(names), onItem(std::move(handler)), onProblem(std::move(problems)), options(std::move(assemblerOptions))
    {
        for (std::vector<std::uint32_t> &inSequence : fileSequences(files))
            sequences.push_back(Sequence{std::move(inSequence)});
        if (sequences.size() > 1)
            placeByTime();
    }

    // The sequences whose clock times overlap are read side by side, in the order of their first
    // lines' times; the others one after the other in the order of their files (for a record
    // the library's, by when each was last written: kept so when the clock was set back, where
    // the clock times of two runs say the later one came first). A sequence is spanned by the
    // clock times of its first and last lines; one without them (standard input, a log without
    // CLOCK lines) overlaps none.
    void placeByTime()
    {
        struct Span {
            std::size_t index;  // into sequences, in the files' order
            std::int64_t first;
            std::int64_t last;
        };
        std::vector<Span> spans;
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            const std::vector<std::uint32_t> &inSequence = sequences[i].files;
            const std::optional<std::int64_t> first = firstClockOf(files[inSequence.front()]);
            if (!first)
                continue;
            std::optional<std::int64_t> last = lastClockOf(files[inSequence.back()]);
            if (!last && inSequence.size() > 1)
                last = firstClockOf(files[inSequence.back()]);
            spans.push_back({i, *first, std::max(*first, last.value_or(*first))});
        }
        // Groups of sequences that overlap, one another or through others, each named by its
        // earliest member by clock time; a sequence without a span is a group of its own.
        std::stable_sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.first < b.first; });
        std::vector<std::size_t> groupOf(sequences.size());
        for (std::size_t i = 0; i < sequences.size(); ++i)
            groupOf[i] = i;
        std::size_t leader = 0;
        std::int64_t reach = 0;
        for (std::size_t k = 0; k < spans.size(); ++k) {
            if (k == 0 || spans[k].first > reach) {
                leader = spans[k].index;
                reach = spans[k].last;
            } else {
                reach = std::max(reach, spans[k].last);
            }
            groupOf[spans[k].index] = leader;
            sequences[spans[k].index].at = spans[k].first;
        }
        // A group stands where its first member in the files' order does; within it, its
        // members by the clock times of their first lines.
        std::vector<std::size_t> standsAt(sequences.size(), sequences.size());
        for (std::size_t i = 0; i < sequences.size(); ++i)
            standsAt[groupOf[i]] = std::min(standsAt[groupOf[i]], i);
        std::vector<std::size_t> order(sequences.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (groupOf[a] != groupOf[b])
                return standsAt[groupOf[a]] < standsAt[groupOf[b]];
            return sequences[a].at < sequences[b].at;
        });
        std::vector<Sequence> placed;
        placed.reserve(sequences.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            placed.push_back(std::move(sequences[order[k]]));
            // The first of its group is read once every sequence before it has ended.
            placed.back().beside = k > 0 && groupOf[order[k]] == groupOf[order[k - 1]];
        }
        sequences = std::move(placed);
    }

    const std::vector<std::string> files;
    const ItemHandler onItem;
    const ProblemHandler onProblem;
    const AssemblerOptions options;
    std::vector<Sequence> sequences;  // in the order they are opened
    std::size_t next = 0;             // the next sequence to open
    std::vector<std::unique_ptr<Stream>> open;  // in the order opened
    // One stream open and nothing waiting: its items go straight on while none can come after
    // the next sequence's beginning.
    bool straight = false;
    ReadFigures done;  // of the streams that have ended

    void openNext()
    {
        const Sequence &sequence = sequences[next];
        auto stream = std::make_unique<Stream>();
        stream->number = static_cast<std::uint32_t>(next);
        stream->sequence = &sequence;
        stream->at = sequence.at;
        std::vector<std::string> names;
        bool same = sequence.files.size() == files.size();
        for (std::size_t i = 0; i < sequence.files.size(); ++i) {
            names.push_back(files[sequence.files[i]]);
            same = same && sequence.files[i] == i;
        }
        stream->sameFiles = same;
        AssemblerOptions own = options;
        own.files = names;
        Stream *const taking = stream.get();
        stream->assembler = std::make_unique<ExchangeAssembler>([this, taking](Item &&item) { take(*taking, std::move(item)); },
                                                                std::move(own));
        stream->reader = std::make_unique<BatchedLineReader>(std::move(names), onProblem, markPlainExchanges);
        open.push_back(std::move(stream));
        ++next;
    }

    // Whether an item placed at can go on before the next sequence is opened: it comes before
    // that one's beginning, or that one waits for every sequence before it to end.
    bool beforeNext(std::int64_t at) const
    {
        return next == sequences.size() || !sequences[next].beside || at < sequences[next].at;
    }

    void take(Stream &stream, Item &&item)
    {
        const auto fileOf = [&stream](std::uint32_t file) {
            return file < stream.sequence->files.size() ? stream.sequence->files[file] : file;
        };
        if (Exchange *exchange = std::get_if<Exchange>(&item)) {
            exchange->sequence = stream.number;
            if (!stream.sameFiles) {
                exchange->first.file = fileOf(exchange->first.file);
                for (LogLine &line : exchange->lines)
                    line.file = fileOf(line.file);
            }
        } else {
            OutsideLine &outside = std::get<OutsideLine>(item);
            outside.sequence = stream.number;
            if (!stream.sameFiles)
                outside.line.file = fileOf(outside.line.file);
        }
        stream.at = placeOf(item, stream.at);
        if (straight && beforeNext(stream.at)) {
            onItem(std::move(item));
            return;
        }
        straight = false;
        stream.waiting.emplace_back(stream.at, std::move(item));
    }

    // One more line or run of the stream read; false once it has ended (its last items handed
    // to take()).
    bool pump(Stream &stream)
    {
        if (stream.ended)
            return false;
        if (stream.assembler->pushNext(*stream.reader))
            return true;
        stream.assembler->finish();
        stream.ended = true;
        done.goodLines += stream.reader->goodLines();
        done.badLines += stream.reader->badLines();
        done.truncatedLines += stream.reader->truncatedLines();
        done.unreadableFiles += stream.reader->unreadableFiles();
        return false;
    }

    // The streams that have ended with nothing waiting go, their readers' threads and memory too.
    void closeEnded()
    {
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [](const std::unique_ptr<Stream> &stream) { return stream->ended && stream->waiting.empty(); }),
                   open.end());
    }

    bool readSome()
    {
        if (straight) {
            if (pump(*open.front()))
                return true;
            straight = false;
        }
        for (;;) {
            closeEnded();
            if (open.empty()) {
                if (next == sequences.size())
                    return false;
                openNext();
                straight = true;
                return true;
            }
            // Every open stream's next item, to take the earliest.
            for (const std::unique_ptr<Stream> &stream : open) {
                while (stream->waiting.empty() && pump(*stream)) {
                }
            }
            closeEnded();
            if (open.empty())
                continue;
            Stream *earliest = nullptr;
            for (const std::unique_ptr<Stream> &stream : open) {
                if (earliest == nullptr || stream->waiting.front().first < earliest->waiting.front().first)
                    earliest = stream.get();
            }
            if (!beforeNext(earliest->waiting.front().first)) {
                openNext();
                continue;
            }
            Item item = std::move(earliest->waiting.front().second);
            earliest->waiting.pop_front();
            straight = open.size() == 1 && earliest->waiting.empty() && !earliest->ended;
            onItem(std::move(item));
            return true;
        }
    }

    ReadFigures figures() const
    {
        ReadFigures all = done;
        for (const std::unique_ptr<Stream> &stream : open) {
            if (stream->ended)
                continue;
            all.goodLines += stream->reader->goodLines();
            all.badLines += stream->reader->badLines();
            all.truncatedLines += stream->reader->truncatedLines();
            all.unreadableFiles += stream->reader->unreadableFiles();
        }
        return all;
    }
};

SequencedReading::SequencedReading(const std::vector<std::string> &files, ItemHandler onItem, ProblemHandler onProblem,
                                   AssemblerOptions options)
    : m_state(std::make_unique<State>(files, std::move(onItem), std::move(onProblem), std::move(options)))
{
}

SequencedReading::~SequencedReading() = default;

bool SequencedReading::readSome()
{
    return m_state->readSome();
}

ReadFigures SequencedReading::figures() const
{
    return m_state->figures();
}

ReadFigures readExchanges(const std::vector<std::string> &files, const ItemHandler &onItem, ProblemHandler onProblem,
                          AssemblerOptions options)
{
    SequencedReading reading(files, onItem, std::move(onProblem), std::move(options));
    while (reading.readSome()) {
    }
    return reading.figures();
}

} // namespace linelog
