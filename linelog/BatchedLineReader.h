#pragma once

// A LineReader on a thread of its own: it reads and parses the next lines while the caller
// works on the ones before, and hands them over in batches. For the long records that
// velorin-log reads, it takes the parsing off the thread that puts the exchanges together. The
// lines, the problems and their order are exactly those of a LineReader; problems are told on
// the caller's thread, in next(), just before the line that follows them.

#include "LineReader.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace linelog {

class BatchedLineReader {
public:
    explicit BatchedLineReader(std::vector<std::string> files, ProblemHandler onProblem = tellProblemOnStderr);
    // Stops the reading thread (also in the middle of the files) and waits for it.
    ~BatchedLineReader();
    BatchedLineReader(const BatchedLineReader &) = delete;
    BatchedLineReader &operator=(const BatchedLineReader &) = delete;

    bool next(SourcedLine *out);
    // The same line with no copy of its argument: valid until the next call of next().
    bool next(SourcedLineView *out);

    // The reader's figures: final once next() has given false.
    std::uint64_t goodLines() const { return m_figures[0]; }
    std::uint64_t badLines() const { return m_figures[1]; }
    std::uint64_t truncatedLines() const { return m_figures[2]; }
    std::uint64_t unreadableFiles() const { return m_figures[3]; }

private:
    struct Problem {
        std::size_t before;  // the number of the batch's lines read before it
        std::string file;
        std::uint64_t lineNumber;
        std::string reason;
    };
    // A line as handed over, in half the bytes of a SourcedLineView: the lines cross from one
    // processor's cache to another's, and their bytes are what that costs.
    struct PackedLine {
        std::int64_t micros;
        std::int64_t value;          // a CLOCK line's: its time, utcMillis
        std::uint64_t lineNumber;
        std::uint32_t file;
        std::uint32_t argumentAt;    // into Batch::arguments
        std::uint16_t argumentSize;  // a line is shorter than LineReader::kLongestLine
        std::int16_t offsetMinutes;  // a CLOCK line's
        Word word;
    };
    // The lines, their arguments copied into the batch's own bytes.
    struct Batch {
        std::vector<PackedLine> lines;
        std::unique_ptr<char[]> arguments;  // never moved while the batch is read
        std::size_t argumentBytes = 0;
        std::vector<Problem> problems;
    };
    void read(std::vector<std::string> files);
    void hand(Batch &&batch);
    Batch freshBatch();

    ProblemHandler m_onProblem;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_ready;
    std::vector<Batch> m_spare;  // batches read by the caller, for the reading thread to fill again
    bool m_done = false;   // the reading thread has handed its last batch
    bool m_stop = false;   // the caller has gone
    std::uint64_t m_figures[4] = {0, 0, 0, 0};
    Batch m_current;       // the caller's
    std::size_t m_nextLine = 0;
    std::size_t m_nextProblem = 0;
    std::thread m_thread;
};

} // namespace linelog
