#include "BatchedLineReader.h"

#include "CommonLine.h"
#include "SystemReading.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace linelog {

namespace {

// The bytes of a batch: many lines at the length the library writes them, one read of the
// file, and few enough to stay in a processor's cache while they are parsed. Each batch handed
// on costs a wake-up of another thread, which on a busy or virtual machine can take longer than
// parsing a small batch: a megabyte makes them rare.
constexpr std::size_t kBatchBytes = 1 << 20;
constexpr std::size_t kLongestLine = LineReader::kLongestLine;

// The parsers beside the reading thread and the caller: as many as keep pace with the
// caller, never more than the processors leave.
unsigned parserCount()
{
    const unsigned processors = processorsAvailable();
    return std::clamp(processors > 2 ? processors - 2 : 1u, 1u, 3u);
}

// The last line end in [at, at + size), null when none.
const char *lastLineEnd(const char *at, std::size_t size)
{
#ifdef __GLIBC__
    return static_cast<const char *>(memrchr(at, '\n', size));
#else
    for (const char *c = at + size; c != at;) {
        if (*--c == '\n')
            return c;
    }
    return nullptr;
#endif
}

} // namespace

BatchedLineReader::BatchedLineReader(std::vector<std::string> files, ProblemHandler onProblem, RunFinder findRuns)
    : m_onProblem(onProblem ? std::move(onProblem)
                            : ProblemHandler([](const std::string &, std::uint64_t, const std::string &) {})),
      m_findRuns(findRuns)
{
    startThreads(std::move(files));
}

namespace {

// Batches read and not yet taken by the caller: one for each parser and a few parsed ahead,
// which keeps every thread busy, and few enough to keep memory flat (each about 2.3 MB: its
// text and its parsed lines; twice as many read ahead took 5 MB more for a few per cent).
std::size_t batchesUnderWay(std::size_t parsers)
{
    return parsers + 3;
}

} // namespace

// The parsers first, waiting for batches, then the reading thread: how many parsers there are
// is settled before the reading thread starts, and stays so while it runs. A system out of
// threads or memory refuses a start by an exception; the reader then reads with the parsers
// that started, or, with none or no reading thread, stops what started and says so.
void BatchedLineReader::startThreads(std::vector<std::string> files)
{
    const unsigned parsers = parserCount();
    m_parsers.reserve(parsers);
    std::string refused;
    for (unsigned i = 0; i < parsers; ++i) {
        try {
            m_parsers.emplace_back(&BatchedLineReader::parseBatches, this);
        } catch (const std::exception &e) {
            refused = e.what();
            break;
        }
    }
    if (m_parsers.empty())
        throw ReadingThreadsNotStarted(refused);
    m_mostUnderWay = batchesUnderWay(m_parsers.size());
    try {
        m_reader = std::thread(&BatchedLineReader::read, this, std::move(files));
    } catch (const std::exception &e) {
        stopParsers();
        throw ReadingThreadsNotStarted(e.what());
    }
}

void BatchedLineReader::stopParsers()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_toParseReady.notify_all();
    for (std::thread &parser : m_parsers)
        parser.join();
    m_parsers.clear();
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
    m_reader.join();
    for (std::thread &parser : m_parsers)
        parser.join();
}

BatchedLineReader::Batch BatchedLineReader::freshBatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_spare.empty()) {
            Batch batch = std::move(m_spare.back());
            m_spare.pop_back();
            batch.textBytes = 0;
            batch.longLineAtEnd = false;
            batch.cutShortAtEnd = false;
            batch.readProblems.clear();
            batch.lineEnds = 0;
            batch.lines.clear();
            batch.problems.clear();
            batch.badLines = 0;
            batch.runs.clear();
            batch.runNumbers.clear();
            return batch;
        }
    }
    Batch batch;
    batch.lines.reserve(kBatchBytes / 24);  // a common line is some 25 bytes
    batch.text.reset(new char[kBatchBytes]);
    return batch;
}

bool BatchedLineReader::handToParsers(Batch &&batch)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_room.wait(lock, [this] { return m_stop || m_underWay < m_mostUnderWay; });
    if (m_stop)
        return false;
    batch.sequence = m_sequences++;
    ++m_underWay;
    m_toParse.push_back(std::move(batch));
    lock.unlock();
    m_toParseReady.notify_one();
    return true;
}

// Whole lines of each file into batches, one read each: the bytes after a batch's last line
// end begin the next batch. A line of kLongestLine bytes or more with no end in sight ends its
// batch and is skipped to its end, as LineReader skips it.
void BatchedLineReader::read(std::vector<std::string> files)
{
    for (std::string &name : files) {
        if (name == "-")
            name = LineReader::kStandardInputName;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names = files;
    }
    std::uint64_t longLines = 0;
    std::uint64_t truncatedLines = 0;
    std::uint64_t unreadableFiles = 0;
    bool stopped = false;
    for (std::uint32_t file = 0; file < files.size() && !stopped; ++file) {
        const bool standardInput = files[file] == LineReader::kStandardInputName;
        std::FILE *in = standardInput ? stdin : openLog(files[file]);
        const int openError = errno;
        Batch batch = freshBatch();
        batch.file = file;
        if (in == nullptr) {
            batch.readProblems.push_back(Problem{0, files[file], 0, std::strerror(openError)});
            ++unreadableFiles;
            stopped = !handToParsers(std::move(batch));
            continue;
        }
        std::setvbuf(in, nullptr, _IONBF, 0);
        std::size_t filled = 0;    // bytes in the batch's text
        std::size_t complete = 0;  // of them, up to the last line end
        bool skipping = false;     // in a line too long, up to its end
        for (;;) {
            char *const text = batch.text.get();
            const std::size_t got = std::fread(text + filled, 1, kBatchBytes - filled, in);
            if (got == 0) {
                if (std::ferror(in)) {
                    batch.readProblems.push_back(
                        Problem{0, files[file], 0, std::string("cannot be read: ") + std::strerror(errno)});
                    ++unreadableFiles;
                }
                // The last line without its end: a writer killed mid-line, left out.
                if (!skipping && filled > complete) {
                    ++truncatedLines;
                    batch.cutShortAtEnd = true;
                }
                batch.textBytes = complete;
                stopped = !handToParsers(std::move(batch));
                break;
            }
            if (skipping) {
                const char *const end = static_cast<const char *>(std::memchr(text, '\n', got));
                if (end == nullptr)
                    continue;  // filled stays 0: the line's bytes are dropped as they come
                skipping = false;
                filled = static_cast<std::size_t>(text + got - (end + 1));
                std::memmove(text, end + 1, filled);
                const char *const last = lastLineEnd(text, filled);
                complete = last != nullptr ? static_cast<std::size_t>(last - text) + 1 : 0;
            } else {
                const char *const last = lastLineEnd(text + filled, got);
                filled += got;
                if (last != nullptr)
                    complete = static_cast<std::size_t>(last - text) + 1;
            }
            if (filled - complete >= kLongestLine) {
                batch.textBytes = complete;
                batch.longLineAtEnd = true;
                ++longLines;
                if (!handToParsers(std::move(batch))) {
                    stopped = true;
                    break;
                }
                batch = freshBatch();
                batch.file = file;
                filled = complete = 0;
                skipping = true;
            } else if (filled == kBatchBytes) {
                Batch following = freshBatch();
                following.file = file;
                std::memcpy(following.text.get(), text + complete, filled - complete);
                batch.textBytes = complete;
                filled -= complete;
                complete = 0;
                if (!handToParsers(std::move(batch))) {
                    stopped = true;
                    break;
                }
                batch = std::move(following);
            }
        }
        if (!standardInput)
            std::fclose(in);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_figures[1] += longLines;
        m_figures[2] = truncatedLines;
        m_figures[3] = unreadableFiles;
        m_readDone = true;
    }
    m_toParseReady.notify_all();
    m_parsedReady.notify_all();
}

// Splits the batch's text at its line ends and parses each line; a line's number counts from
// the batch's first, the caller adds those of its file before.
void BatchedLineReader::parse(Batch &batch) const
{
    const std::string &name = m_names[batch.file];
    const char *const text = batch.text.get();
    const char *at = text;
    const char *const end = text + batch.textBytes;
    std::uint32_t lineNumber = 0;
    LineView line;
    std::string reason;
    while (at != end) {
        const char *const lineEnd = static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const std::string_view lineText(at, static_cast<std::size_t>(lineEnd - at));
        at = lineEnd + 1;
        ++lineNumber;
        if (lineText.empty() || (lineText.size() == 1 && lineText[0] == '\r'))
            continue;
        if (lineText.size() >= kLongestLine) {
            ++batch.badLines;
            batch.problems.push_back(Problem{batch.lines.size(), name, lineNumber, "line too long"});
            continue;
        }
        if (!common::parseCommonLine(lineText, &line) && !parseLine(lineText, &line, &reason)) {
            ++batch.badLines;
            batch.problems.push_back(Problem{batch.lines.size(), name, lineNumber, reason});
            continue;
        }
        const bool clock = line.word == Word::Clock;
        PackedLine &packed = batch.lines.emplace_back();  // field by field: see ExchangeAssembler's calls
        packed.micros = line.micros;
        packed.value = clock ? line.clock.utcMillis : line.value;
        packed.lineNumber = lineNumber;
        // The parse leaves the argument in the line's text, which the batch keeps.
        packed.argumentAt = line.argument.empty() ? 0 : static_cast<std::uint32_t>(line.argument.data() - text);
        packed.argumentSize = static_cast<std::uint16_t>(line.argument.size());
        packed.offsetMinutes = static_cast<std::int16_t>(clock ? line.clock.offsetMinutes : 0);
        packed.word = line.word;
    }
    batch.lineEnds = lineNumber;
    if (batch.longLineAtEnd)
        batch.problems.push_back(Problem{batch.lines.size(), name, lineNumber + 1, "line too long"});
    for (Problem &problem : batch.readProblems) {
        problem.before = batch.lines.size();
        batch.problems.push_back(std::move(problem));
    }
    markRuns(batch);
}

// The finder's runs of the batch, in order and apart, and none with a problem told before one
// of its lines but the first: a problem is told in its place among the lines.
void BatchedLineReader::markRuns(Batch &batch) const
{
    if (m_findRuns == nullptr || batch.lines.empty())
        return;
    m_findRuns(BatchLines(batch.lines), &batch.runs, &batch.runNumbers);
    std::size_t kept = 0;
    std::size_t problem = 0;
    std::uint64_t free = 0;  // the first line no run kept so far holds
    for (const RunMark &run : batch.runs) {
        const std::uint64_t end = std::uint64_t(run.first) + run.count;
        if (run.count == 0 || run.first < free || end > batch.lines.size() || run.numbersAt > batch.runNumbers.size())
            continue;
        while (problem < batch.problems.size() && batch.problems[problem].before <= run.first)
            ++problem;
        if (problem < batch.problems.size() && batch.problems[problem].before < end)
            continue;
        batch.runs[kept++] = run;
        free = end;
    }
    batch.runs.resize(kept);
}

void BatchedLineReader::parseBatches()
{
    for (;;) {
        Batch batch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_toParseReady.wait(lock, [this] { return m_stop || !m_toParse.empty() || m_readDone; });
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
        tellProblemsBeforeNextLine();
        if (m_nextLine < m_current.lines.size()) {
            unpack(m_current.lines[m_nextLine++], out);
            return true;
        }
        if (!takeNextBatch())
            return false;
    }
}

BatchedLineReader::Next BatchedLineReader::nextOrRunOfAnotherBatch(SourcedLineView *line, LineRun *run)
{
    for (;;) {
        tellProblemsBeforeNextLine();
        const std::vector<RunMark> &runs = m_current.runs;
        while (m_nextRun < runs.size() && runs[m_nextRun].first < m_nextLine)
            ++m_nextRun;  // lines of it were given one by one
        if (m_nextRun < runs.size() && runs[m_nextRun].first == m_nextLine) {
            const RunMark &mark = runs[m_nextRun++];
            run->m_reader = this;
            run->m_lines = m_current.lines.data() + mark.first;
            run->m_numbers = m_current.runNumbers.data() + mark.numbersAt;
            run->m_count = mark.count;
            run->m_tag = mark.tag;
            m_nextLine += mark.count;
            m_nextRunAt = m_nextRun < runs.size() ? runs[m_nextRun].first : static_cast<std::size_t>(-1);
            if (m_nextRun < runs.size()) {
                // The next run's first and last lines, which its caller reads, come from another
                // processor's cache: asked for now, they are there by the time this run is taken.
                const RunMark &following = runs[m_nextRun];
                __builtin_prefetch(m_current.lines.data() + following.first);
                __builtin_prefetch(m_current.lines.data() + following.first + following.count - 1);
            }
            return Next::Run;
        }
        m_nextRunAt = m_nextRun < runs.size() ? runs[m_nextRun].first : static_cast<std::size_t>(-1);
        if (m_nextLine < m_current.lines.size()) {
            unpack(m_current.lines[m_nextLine++], line);
            return Next::Line;
        }
        if (!takeNextBatch())
            return Next::End;
    }
}

// The problems told before the next line, and where the next one is.
void BatchedLineReader::tellProblemsBeforeNextLine()
{
    while (m_nextProblem < m_current.problems.size() && m_current.problems[m_nextProblem].before <= m_nextLine) {
        const Problem &problem = m_current.problems[m_nextProblem++];
        ++m_unreadPlaces;
        m_onProblem(problem.file, problem.lineNumber == 0 ? 0 : m_lineBase + problem.lineNumber, problem.reason);
    }
    m_nextProblemBefore = m_nextProblem < m_current.problems.size() ? m_current.problems[m_nextProblem].before
                                                                    : static_cast<std::size_t>(-1);
}

// The next batch in the files' order, once parsed; false after the last.
bool BatchedLineReader::takeNextBatch()
{
    // Past the batch at hand: a last line cut short after it is passed too.
    if (m_current.cutShortAtEnd) {
        m_current.cutShortAtEnd = false;
        ++m_unreadPlaces;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    auto found = m_parsed.end();
    m_parsedReady.wait(lock, [this, &found] {
        found = std::find_if(m_parsed.begin(), m_parsed.end(),
                             [this](const Batch &batch) { return batch.sequence == m_nextSequence; });
        return found != m_parsed.end() || (m_readDone && m_nextSequence == m_sequences);
    });
    if (found == m_parsed.end())
        return false;
    // Lines count from 1 in each file, on from the batch before in the same one.
    const bool sameFile = m_current.text && found->file == m_current.file;
    m_lineBase = sameFile ? m_lineBase + m_current.lineEnds + (m_current.longLineAtEnd ? 1 : 0) : 0;
    if (m_current.text && m_spare.size() < m_mostUnderWay)
        m_spare.push_back(std::move(m_current));
    m_current = std::move(*found);
    m_parsed.erase(found);
    ++m_nextSequence;
    --m_underWay;
    m_nextLine = 0;
    m_nextProblem = 0;
    m_nextProblemBefore = 0;
    m_nextRun = 0;
    m_nextRunAt = 0;
    lock.unlock();
    m_room.notify_one();
    return true;
}

} // namespace linelog
