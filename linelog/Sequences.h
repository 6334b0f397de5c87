#pragma once

// The files of a reading as the runs of the program that wrote them. A record folder holds one
// set of files record-<UTC start>-<pid>-<part>.log for each run of the program, and two programs
// recording into one folder (two ports, or one killed and started again beside another) write
// their files side by side, in time. Each run's parts are one sequence of lines, read as one:
// an exchange goes on from a file into the next only where that is the next part of the same
// run, and never from one run into another. Every other file (a trace, standard input) is a
// sequence of its own.
//
// The order: sequences that overlap in time, by the clock times of their first and last lines,
// are read side by side: their items come in the order of their clock times (the time column of
// velorin-log cycles), each sequence's own in its own order, so that the rows of two programs
// interleave as they ran and no exchange joins lines of two runs. An item without a clock time
// (before a file's first CLOCK line) goes with the one before it in its sequence. Sequences that
// overlap none are read one after the other in the order of their files: a record's as the
// library keeps them, by when each was last written, which holds where the clock was set back
// between two runs and their clock times say the later one came first. A sequence whose first
// lines give no clock time (standard input, a pipe, a log from before CLOCK lines) overlaps none.

#include "Exchange.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace linelog {

// Whether the file named after is the next part of the run that wrote the file named before:
// both named as record files (their folders aside), of the same UTC start and pid, and after's
// part is before's plus one. Only then does an exchange go on from one file into the next.
bool continuesRun(const std::string &before, const std::string &after);

// The files as the sequences that a reading reads: the indexes into files of each run's record
// files in the order of their parts, and of every other file alone; in the order of each one's
// first file among files (a record's files come oldest first).
std::vector<std::vector<std::uint32_t>> fileSequences(const std::vector<std::string> &files);

// The reader's figures of a whole reading.
struct ReadFigures {
    std::uint64_t goodLines = 0;
    std::uint64_t badLines = 0;
    std::uint64_t truncatedLines = 0;
    std::uint64_t unreadableFiles = 0;

    // Not one line came, and a file could not be read (each told as it failed): all there is to
    // say is that, rather than a table, summary or replay of nothing.
    bool onlyUnreadableFiles() const
    {
        return unreadableFiles > 0 && goodLines == 0 && badLines == 0 && truncatedLines == 0;
    }
};

// Reads files as their sequences (above), each with a BatchedLineReader and an ExchangeAssembler
// of its own, and hands on every item in the order said there, with its sequence (numbered in
// that order, from 0) and its lines' file as an index into files. Only the sequences that
// overlap in time are read at once; a reading of one sequence hands each item on as it comes.
// onItem and onProblem are called on the caller's thread, within readSome().
class SequencedReading {
public:
    SequencedReading(const std::vector<std::string> &files, ItemHandler onItem,
                     ProblemHandler onProblem = tellProblemOnStderr, AssemblerOptions options = {});
    ~SequencedReading();
    SequencedReading(const SequencedReading &) = delete;
    SequencedReading &operator=(const SequencedReading &) = delete;

    // Reads on, and hands on what comes of it; false once every item has been handed on.
    bool readSome();
    // The figures so far: of the whole reading once readSome() has given false.
    ReadFigures figures() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Reads files as a SequencedReading does, hands on every item, and gives the figures.
ReadFigures readExchanges(const std::vector<std::string> &files, const ItemHandler &onItem,
                          ProblemHandler onProblem = tellProblemOnStderr, AssemblerOptions options = {});

} // namespace linelog
