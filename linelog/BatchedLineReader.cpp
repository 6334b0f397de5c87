#include "BatchedLineReader.h"

namespace linelog {

namespace {

constexpr std::size_t kBatchLines = 8192;
// Batches read ahead: enough to keep both threads busy, few enough to keep memory flat.
constexpr std::size_t kBatchesAhead = 3;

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

void BatchedLineReader::read(std::vector<std::string> files)
{
    Batch batch;
    batch.lines.reserve(kBatchLines);
    {
        LineReader reader(std::move(files), [&batch](const std::string &file, std::uint64_t line, const std::string &reason) {
            batch.problems.push_back(Problem{batch.lines.size(), file, line, reason});
        });
        SourcedLine line;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop)
                    break;
            }
            bool more = true;
            while (batch.lines.size() < kBatchLines && (more = reader.next(&line)))
                batch.lines.push_back(std::move(line));
            if (!batch.lines.empty() || !batch.problems.empty()) {
                hand(std::move(batch));
                batch = Batch();
                batch.lines.reserve(kBatchLines);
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
    for (;;) {
        // The problems told before this line, then the line.
        while (m_nextProblem < m_current.problems.size() && m_current.problems[m_nextProblem].before <= m_nextLine) {
            const Problem &problem = m_current.problems[m_nextProblem++];
            m_onProblem(problem.file, problem.lineNumber, problem.reason);
        }
        if (m_nextLine < m_current.lines.size()) {
            *out = std::move(m_current.lines[m_nextLine++]);
            return true;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
        if (m_ready.empty())
            return false;
        m_current = std::move(m_ready.front());
        m_ready.pop_front();
        m_nextLine = 0;
        m_nextProblem = 0;
        lock.unlock();
        m_changed.notify_all();
    }
}

} // namespace linelog
