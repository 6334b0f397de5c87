#include "BatchedLineReader.h"


namespace linelog {

namespace {

constexpr std::size_t kBatchLines = 8192;
// Batches read ahead: enough to keep both threads busy, few enough to keep memory flat.
constexpr std::size_t kBatchesAhead = 3;
// Room for the arguments of a batch: a few bytes a line, and a whole line's worth to spare, so
// that a batch is full by its count of lines before its arguments can outgrow their bytes.
constexpr std::size_t kArgumentBytes = kBatchLines * 8 + LineReader::kLongestLine;

} // namespace

BatchedLineReader::BatchedLineReader(std::vector<std::string> files, ProblemHandler onProblem)
    : m_onProblem(onProblem ? std::move(onProblem)
                            : ProblemHandler([](const std::string &, std::uint64_t, const std::string &) {}))
{
    m_thread = std::thread(&BatchedLineReader::read, this, std::move(files));
}

BatchedLineReader::~BatchedLineReader()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BatchedLineReader::hand(Batch &&batch)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kBatchesAhead; });
    if (m_stop)
        return;
    m_ready.push_back(std::move(batch));
    lock.unlock();
    m_changed.notify_all();
}

BatchedLineReader::Batch BatchedLineReader::freshBatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_spare.empty()) {
            Batch batch = std::move(m_spare.back());
            m_spare.pop_back();
            batch.lines.clear();
            batch.argumentBytes = 0;
            batch.problems.clear();
            return batch;
        }
    }
    Batch batch;
    batch.lines.reserve(kBatchLines);
    batch.arguments.reset(new char[kArgumentBytes]);
    return batch;
}

void BatchedLineReader::read(std::vector<std::string> files)
{
    Batch batch = freshBatch();
    {
        LineReader reader(std::move(files), [&batch](const std::string &file, std::uint64_t line, const std::string &reason) {
            batch.problems.push_back(Problem{batch.lines.size(), file, line, reason});
        });
        SourcedLineView line;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop)
                    break;
            }
            bool more = true;
            while (batch.lines.size() < kBatchLines
                   && kArgumentBytes - batch.argumentBytes >= LineReader::kLongestLine
                   && (more = reader.next(&line))) {
                // Byte by byte: an argument is a few bytes ("0", "COM4"), a library call costs more.
                const std::string_view argument = line.line.argument;
                const std::size_t at = batch.argumentBytes;
                char *to = batch.arguments.get() + at;
                for (char c : argument)
                    *to++ = c;
                batch.argumentBytes += argument.size();
                const bool clock = line.line.word == Word::Clock;
                batch.lines.push_back(PackedLine{line.line.micros, clock ? line.line.clock.utcMillis : line.line.value,
                                                 line.lineNumber, line.file, static_cast<std::uint32_t>(at),
                                                 static_cast<std::uint16_t>(argument.size()),
                                                 static_cast<std::int16_t>(clock ? line.line.clock.offsetMinutes : 0),
                                                 line.line.word});
            }
            if (!batch.lines.empty() || !batch.problems.empty()) {
                hand(std::move(batch));
                batch = freshBatch();
            }
            if (!more)
                break;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_figures[0] = reader.goodLines();
        m_figures[1] = reader.badLines();
        m_figures[2] = reader.truncatedLines();
        m_figures[3] = reader.unreadableFiles();
        m_done = true;
    }
    m_changed.notify_all();
}

bool BatchedLineReader::next(SourcedLine *out)
{
    SourcedLineView view;
    if (!next(&view))
        return false;
    copySourcedLine(view, out);
    return true;
}

bool BatchedLineReader::next(SourcedLineView *out)
{
    for (;;) {
        // The problems told before this line, then the line.
        while (m_nextProblem < m_current.problems.size() && m_current.problems[m_nextProblem].before <= m_nextLine) {
            const Problem &problem = m_current.problems[m_nextProblem++];
            m_onProblem(problem.file, problem.lineNumber, problem.reason);
        }
        if (m_nextLine < m_current.lines.size()) {
            const PackedLine &line = m_current.lines[m_nextLine++];
            out->line.micros = line.micros;
            out->line.word = line.word;
            out->line.argument = std::string_view(m_current.arguments.get() + line.argumentAt, line.argumentSize);
            if (line.word == Word::Clock) {
                out->line.value = 0;
                out->line.clock = WallClock{line.value, line.offsetMinutes};
            } else {
                out->line.value = line.value;
                out->line.clock = WallClock{};
            }
            out->file = line.file;
            out->lineNumber = line.lineNumber;
            return true;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
        if (m_ready.empty())
            return false;
        if (m_current.lines.capacity() > 0 && m_spare.size() < 2)
            m_spare.push_back(std::move(m_current));
        m_current = std::move(m_ready.front());
        m_ready.pop_front();
        m_nextLine = 0;
        m_nextProblem = 0;
        lock.unlock();
        m_changed.notify_all();
    }
}

} // namespace linelog
