#pragma once

// A LineReader on threads of its own: one reads the files in large blocks of whole lines, a
// few others split and parse those blocks side by side, while the caller works on the lines
// before; the blocks are handed over in the files' order. For the long records that velorin-log
// reads, it takes the reading and the parsing off the thread that puts the exchanges together,
// and the reading thread does little more than the read itself: no search for each line's end,
// no copy of each line. The lines, the problems and their order are exactly those of a
// LineReader; problems are told on the caller's thread, in next(), just before the line that
// follows them. Memory stays flat: a few blocks are under way at a time, whatever the files' size.
// A finder given to it marks runs of lines in each batch on the parsing threads (Exchange.h's
// markPlainExchanges marks whole plain exchanges), which next(line, run) hands on each as one.

#include "LineReader.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace linelog {

// The reader's threads could not be started (the system's limit of threads, or of memory for
// their stacks): nothing of the reader is left running. what() says so in words, with the
// system's reason, for the command's message.
class ReadingThreadsNotStarted : public std::runtime_error {
public:
    explicit ReadingThreadsNotStarted(const std::string &reason)
        : std::runtime_error("cannot start a thread to read the logs: " + reason) {}
};

class BatchedLineReader {
    struct PackedLine;

public:
    // What a run finder sees of a batch's parsed lines, on a parsing thread: their words, numbers
    // and the length of their arguments, in order.
    class BatchLines {
    public:
        explicit BatchLines(const std::vector<PackedLine> &lines) : m_lines(lines) {}
        std::size_t size() const { return m_lines.size(); }
        Word word(std::size_t i) const { return m_lines[i].word; }
        std::int64_t value(std::size_t i) const { return m_lines[i].value; }
        std::size_t argumentSize(std::size_t i) const { return m_lines[i].argumentSize; }

    private:
        const std::vector<PackedLine> &m_lines;
    };
    // Lines [first, first + count) of a batch that the caller takes as one (a whole exchange,
    // say), with a tag of the finder's own and the numbers it took from them, at numbersAt in
    // the batch's numbers: the caller then reads those few bytes rather than every line.
    struct RunMark {
        std::uint32_t first;
        std::uint32_t count;
        std::uint32_t tag;
        std::uint32_t numbersAt;
    };
    // Marks runs in a batch, in order and apart, and adds their numbers; run on the parsing
    // threads, side by side, so it keeps no state of its own. A run never spans two batches,
    // nor a problem told within it.
    using RunFinder = void (*)(const BatchLines &lines, std::vector<RunMark> *runs, std::vector<std::int16_t> *numbers);

    // A run as the caller takes it: its lines, valid until the next call of next().
    class LineRun {
    public:
        std::uint32_t tag() const { return m_tag; }
        std::size_t size() const { return m_count; }
        const std::int16_t *numbers() const { return m_numbers; }
        void line(std::size_t i, SourcedLineView *out) const { m_reader->unpack(m_lines[i], out); }

    private:
        friend class BatchedLineReader;
        const BatchedLineReader *m_reader = nullptr;
        const PackedLine *m_lines = nullptr;
        const std::int16_t *m_numbers = nullptr;
        std::size_t m_count = 0;
        std::uint32_t m_tag = 0;
    };
    enum class Next { Line, Run, End };

    // Starts the reading thread and the parsers. A parser that cannot start leaves the parsing
    // to those that did; with none, or no reading thread, it throws ReadingThreadsNotStarted.
    explicit BatchedLineReader(std::vector<std::string> files, ProblemHandler onProblem = tellProblemOnStderr,
                               RunFinder findRuns = nullptr);
    // Stops the reading thread (also in the middle of the files) and waits for it.
    ~BatchedLineReader();
    BatchedLineReader(const BatchedLineReader &) = delete;
    BatchedLineReader &operator=(const BatchedLineReader &) = delete;

    bool next(SourcedLine *out);
    // The same line with no copy of its argument: valid until the next call of next(). Inline
    // for a line of the batch at hand with no problem before it: that is nearly every line.
    bool next(SourcedLineView *out)
    {
        if (m_nextLine < m_current.lines.size() && m_nextLine < m_nextProblemBefore) {
            unpack(m_current.lines[m_nextLine++], out);
            return true;
        }
        return nextOfAnotherBatch(out);
    }
    // The next line, or the next run of lines that the finder marked (then *run, and *line is
    // untouched); End after the last. The lines of a run are given by no other call.
    Next next(SourcedLineView *line, LineRun *run)
    {
        if (m_nextLine < m_current.lines.size() && m_nextLine < m_nextProblemBefore && m_nextLine < m_nextRunAt) {
            unpack(m_current.lines[m_nextLine++], line);
            return Next::Line;
        }
        return nextOrRunOfAnotherBatch(line, run);
    }

    // The reader's figures: final once next() has given false.
    std::uint64_t goodLines() const { return m_figures[0]; }
    std::uint64_t badLines() const { return m_figures[1]; }
    std::uint64_t truncatedLines() const { return m_figures[2]; }
    std::uint64_t unreadableFiles() const { return m_figures[3]; }
    // The places passed so far where the log could not be read, as LineReader counts them: each
    // problem told, and each last line of a file cut short. Grown in next() just before the line
    // or run that follows such a place, on the caller's thread.
    std::uint64_t unreadPlaces() const { return m_unreadPlaces; }

private:
    struct Problem {
        std::size_t before;       // the number of the batch's lines read before it
        std::string file;
        std::uint64_t lineNumber; // from the batch's first line (1); 0 for a file's problem
        std::string reason;
    };
    // A parsed line as handed over, in few bytes: the lines cross from one processor's cache to
    // another's, and their bytes are what that costs. Its argument stays in the batch's text.
    struct PackedLine {
        std::int64_t micros;
        std::int64_t value;          // a CLOCK line's: its time, utcMillis
        std::uint32_t lineNumber;    // from the batch's first line
        std::uint32_t argumentAt;    // into Batch::text
        std::uint16_t argumentSize;  // below LineReader::kLongestLine
        std::int16_t offsetMinutes;  // a CLOCK line's
        Word word;
    };
    // A block of whole lines of one file as read (with the problems of the reading after
    // them), then, once parsed, its lines and every problem in order.
    struct Batch {
        std::uint64_t sequence = 0;
        std::uint32_t file = 0;
        std::unique_ptr<char[]> text;  // never moved while the batch is parsed or read
        std::size_t textBytes = 0;     // whole lines, each with its line end
        // The file goes on with a line too long to keep, cut off here and skipped to its end.
        bool longLineAtEnd = false;
        // The file's last line, after the batch's text, has no line end (left out, not told).
        bool cutShortAtEnd = false;
        std::vector<Problem> readProblems;
        std::uint64_t lineEnds = 0;    // the lines of the text, empty ones too
        std::vector<PackedLine> lines;
        std::vector<Problem> problems;
        std::uint64_t badLines = 0;    // lines that did not parse
        std::vector<RunMark> runs;     // the finder's, none spanning a problem
        std::vector<std::int16_t> runNumbers;
    };
    void unpack(const PackedLine &line, SourcedLineView *out) const
    {
        out->line.micros = line.micros;
        out->line.word = line.word;
        out->line.argument = std::string_view(m_current.text.get() + line.argumentAt, line.argumentSize);
        if (line.word == Word::Clock) {
            out->line.value = 0;
            out->line.clock = WallClock{line.value, line.offsetMinutes};
        } else {
            out->line.value = line.value;
            out->line.clock = WallClock{};
        }
        out->file = m_current.file;
        out->lineNumber = m_lineBase + line.lineNumber;
    }
    bool nextOfAnotherBatch(SourcedLineView *out);
    Next nextOrRunOfAnotherBatch(SourcedLineView *line, LineRun *run);
    void tellProblemsBeforeNextLine();
    bool takeNextBatch();
    void markRuns(Batch &batch) const;
    void read(std::vector<std::string> files);
    void parseBatches();
    void parse(Batch &batch) const;
    bool handToParsers(Batch &&batch);
    Batch freshBatch();
    void startThreads(std::vector<std::string> files);
    void stopParsers();

    ProblemHandler m_onProblem;
    const RunFinder m_findRuns;
    std::vector<std::string> m_names;  // as a LineReader names them, set before the first batch
    std::mutex m_mutex;
    // One for each kind of waiter, so that a batch handed on wakes the one thread it is for.
    std::condition_variable m_toParseReady;  // the parsers wait for a batch to parse
    std::condition_variable m_parsedReady;   // the caller waits for its next batch
    std::condition_variable m_room;          // the reading thread waits for room
    std::deque<Batch> m_toParse;       // read, in order
    std::deque<Batch> m_parsed;        // parsed, in any order
    std::vector<Batch> m_spare;        // read by the caller, to be filled again
    std::size_t m_underWay = 0;        // batches read and not yet taken by the caller
    std::size_t m_mostUnderWay = 0;    // set before the reading thread starts, then fixed
    std::uint64_t m_nextSequence = 0;  // the caller's next batch
    bool m_readDone = false;          // the reading thread has handed its last batch
    bool m_stop = false;               // the caller has gone
    std::uint64_t m_sequences = 0;     // batches the reading thread has made
    std::uint64_t m_figures[4] = {0, 0, 0, 0};
    Batch m_current;                   // the caller's
    std::uint64_t m_lineBase = 0;      // the lines of its file before m_current
    std::size_t m_nextLine = 0;
    std::size_t m_nextProblem = 0;
    std::size_t m_nextProblemBefore = 0;  // the next problem's before; past every line when none
    std::size_t m_nextRun = 0;
    std::size_t m_nextRunAt = 0;          // the next run's first line; past every line when none
    std::uint64_t m_unreadPlaces = 0;     // the caller's: problems told, last lines cut short passed
    std::thread m_reader;
    std::vector<std::thread> m_parsers;
};

} // namespace linelog
