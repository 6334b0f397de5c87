#include "BatchedLineReader.h"

#include "CommonLine.h"

#include <algorithm>
#include <cstring>

namespace linelog {

namespace {

constexpr std::size_t kBatchLines = 8192;
// The bytes of a batch's texts: its lines at the length the library writes them, with room to
// spare; a longer line than the rest holds goes into the next batch, which holds any line the
// splitting reader gives. The arguments are parts of the texts, so they take no more.
constexpr std::size_t kTextBytes = 1 << 20;
constexpr std::size_t kBatchBytes = kTextBytes + (1 << 18);

// The parsers beside the splitting thread and the caller: as many as keep pace with the
// caller, never more than the processors leave.
unsigned parserCount()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors > 2 ? processors - 2 : 1u, 1u, 3u);
}

} // namespace

BatchedLineReader::BatchedLineReader(std::vector<std::string> files, ProblemHandler onProblem)
    : m_onProblem(onProblem ? std::move(onProblem)
                            : ProblemHandler([](const std::string &, std::uint64_t, const std::string &) {}))
{
    const unsigned parsers = parserCount();
    m_splitter = std::thread(&BatchedLineReader::split, this, std::move(files));
    for (unsigned i = 0; i < parsers; ++i)
        m_parsers.emplace_back(&BatchedLineReader::parseBatches, this);
}

BatchedLineReader::~BatchedLineReader()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_toParseReady.notify_all();
    m_parsedReady.notify_all();
    m_room.notify_all();
    m_splitter.join();
    for (std::thread &parser : m_parsers)
        parser.join();
}

namespace {

// Batches split and not yet read by the caller: enough to keep every thread busy, few enough
// to keep memory flat (each about 1.5 MB).
std::size_t batchesUnderWay(std::size_t parsers)
{
    return 2 * parsers + 2;
}

} // namespace

BatchedLineReader::Batch BatchedLineReader::freshBatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_spare.empty()) {
            Batch batch = std::move(m_spare.back());
            m_spare.pop_back();
            batch.texts.clear();
            batch.textBytes = 0;
            batch.splitProblems.clear();
            batch.lines.clear();
            batch.argumentBytes = 0;
            batch.problems.clear();
            batch.badLines = 0;
            return batch;
        }
    }
    Batch batch;
    batch.texts.reserve(kBatchLines);
    batch.lines.reserve(kBatchLines);
    batch.text.reset(new char[kBatchBytes]);
    batch.arguments.reset(new char[kBatchBytes]);
    return batch;
}

bool BatchedLineReader::handToParsers(Batch &&batch)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_room.wait(lock, [this] { return m_stop || m_underWay < batchesUnderWay(m_parsers.size()); });
    if (m_stop)
        return false;
    batch.sequence = m_sequences++;
    ++m_underWay;
    m_toParse.push_back(std::move(batch));
    lock.unlock();
    m_toParseReady.notify_one();
    return true;
}

void BatchedLineReader::split(std::vector<std::string> files)
{
    Batch batch = freshBatch();
    LineReader reader(std::move(files), [&batch](const std::string &file, std::uint64_t line, const std::string &reason) {
        batch.splitProblems.push_back(Problem{batch.texts.size(), file, line, reason});
    });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t i = 0; i < reader.fileCount(); ++i)
            m_names.push_back(reader.fileName(static_cast<std::uint32_t>(i)));
    }
    std::string_view text;
    std::uint32_t file = 0;
    std::uint64_t lineNumber = 0;
    bool more = true;
    bool stopped = false;
    while (more && !stopped) {
        while (batch.texts.size() < kBatchLines && batch.textBytes < kTextBytes
               && (more = reader.nextText(&text, &file, &lineNumber))) {
            if (text.size() > kBatchBytes - batch.textBytes) {
                if (!handToParsers(std::move(batch))) {
                    stopped = true;
                    break;
                }
                batch = freshBatch();
            }
            std::memcpy(batch.text.get() + batch.textBytes, text.data(), text.size());
            // Field by field into its place: a TextLine made whole and copied in stalls, its
            // wide load waiting for the narrow stores, on every line.
            TextLine &line = batch.texts.emplace_back();
            line.at = static_cast<std::uint32_t>(batch.textBytes);
            line.size = static_cast<std::uint32_t>(text.size());
            line.file = file;
            line.lineNumber = lineNumber;
            batch.textBytes += text.size();
        }
        if (!stopped && (!batch.texts.empty() || !batch.splitProblems.empty())) {
            stopped = !handToParsers(std::move(batch));
            batch = freshBatch();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_figures[1] += reader.badLines();
        m_figures[2] = reader.truncatedLines();
        m_figures[3] = reader.unreadableFiles();
        m_splitDone = true;
    }
    m_toParseReady.notify_all();
    m_parsedReady.notify_all();
}

void BatchedLineReader::parse(Batch &batch) const
{
    std::size_t nextProblem = 0;
    auto toldBefore = [&](std::size_t textIndex) {
        for (; nextProblem < batch.splitProblems.size() && batch.splitProblems[nextProblem].before <= textIndex;
             ++nextProblem) {
            Problem problem = std::move(batch.splitProblems[nextProblem]);
            problem.before = batch.lines.size();
            batch.problems.push_back(std::move(problem));
        }
    };
    LineView line;
    std::string reason;
    for (std::size_t i = 0; i < batch.texts.size(); ++i) {
        toldBefore(i);
        const TextLine &at = batch.texts[i];
        const std::string_view text(batch.text.get() + at.at, at.size);
        if (!common::parseCommonLine(text, &line) && !parseLine(text, &line, &reason)) {
            ++batch.badLines;
            batch.problems.push_back(Problem{batch.lines.size(), m_names[at.file], at.lineNumber, reason});
            continue;
        }
        // Byte by byte: an argument is a few bytes ("0", "COM4"), a library call costs more.
        const std::size_t argumentAt = batch.argumentBytes;
        char *to = batch.arguments.get() + argumentAt;
        for (char c : line.argument)
            *to++ = c;
        batch.argumentBytes += line.argument.size();
        const bool clock = line.word == Word::Clock;
        PackedLine &packed = batch.lines.emplace_back();  // field by field, as the texts
        packed.micros = line.micros;
        packed.value = clock ? line.clock.utcMillis : line.value;
        packed.lineNumber = at.lineNumber;
        packed.file = at.file;
        packed.argumentAt = static_cast<std::uint32_t>(argumentAt);
        packed.offsetMinutes = static_cast<std::int16_t>(clock ? line.clock.offsetMinutes : 0);
        packed.argumentSize = static_cast<std::uint32_t>(line.argument.size());
        packed.word = line.word;
    }
    toldBefore(batch.texts.size());
}

void BatchedLineReader::parseBatches()
{
    for (;;) {
        Batch batch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_toParseReady.wait(lock, [this] { return m_stop || !m_toParse.empty() || m_splitDone; });
            if (m_stop || m_toParse.empty())
                return;
            batch = std::move(m_toParse.front());
            m_toParse.pop_front();
        }
        parse(batch);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_figures[0] += batch.lines.size();
            m_figures[1] += batch.badLines;
            m_parsed.push_back(std::move(batch));
        }
        m_parsedReady.notify_one();
    }
}

bool BatchedLineReader::next(SourcedLine *out)
{
    SourcedLineView view;
    if (!next(&view))
        return false;
    copySourcedLine(view, out);
    return true;
}

bool BatchedLineReader::nextOfAnotherBatch(SourcedLineView *out)
{
    for (;;) {
        // The problems told before this line, then the line.
        while (m_nextProblem < m_current.problems.size() && m_current.problems[m_nextProblem].before <= m_nextLine) {
            const Problem &problem = m_current.problems[m_nextProblem++];
            m_onProblem(problem.file, problem.lineNumber, problem.reason);
        }
        m_nextProblemBefore = m_nextProblem < m_current.problems.size() ? m_current.problems[m_nextProblem].before
                                                                        : static_cast<std::size_t>(-1);
        if (m_nextLine < m_current.lines.size()) {
            unpack(m_current.lines[m_nextLine++], out);
            return true;
        }
        // The next batch in the files' order, once parsed.
        std::unique_lock<std::mutex> lock(m_mutex);
        auto found = m_parsed.end();
        m_parsedReady.wait(lock, [this, &found] {
            found = std::find_if(m_parsed.begin(), m_parsed.end(),
                                 [this](const Batch &batch) { return batch.sequence == m_nextSequence; });
            return found != m_parsed.end() || (m_splitDone && m_nextSequence == m_sequences);
        });
        if (found == m_parsed.end())
            return false;
        if (m_current.text && m_spare.size() < batchesUnderWay(m_parsers.size()))
            m_spare.push_back(std::move(m_current));
        m_current = std::move(*found);
        m_parsed.erase(found);
        ++m_nextSequence;
        --m_underWay;
        m_nextLine = 0;
        m_nextProblem = 0;
        m_nextProblemBefore = 0;
        lock.unlock();
        m_room.notify_one();
    }
}

} // namespace linelog
