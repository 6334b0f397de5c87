#pragma once

// The exchanges the program runs on the line, put back together from the line log. This is the
// one place that knows their shapes in the log, from the device's bytes and counts (DeviceBytes.h):
//   start: TIMEINIT, SENDBYTE CMD_START, DELAY kStartPauseMs, SENDBYTE CMD_START, then
//          kStartSampleCount x (READBYTE -> v, SENDBYTE CMD_ACK), then the burst;
//   crop:  kCropRepeatCount x SENDBYTE c (c a CropCode, CROP_BARLEY to CROP_PEA), then the burst;
//   burst: SENDBYTE CMD_BURST, then kBurstSampleCount x READBYTE -> v.
// Event lines (STALE, LOST, BACK, STUCK, UNSTUCK) belong to the call line before them. Lines
// outside every exchange (OPENCOM, CLOSECOM, READWAIT, CLOCK, LOSTLINES, an event after one of
// those) are handed on as they come, in order with the exchanges. LOSTLINES (lines the library
// could not write went before it) ends the exchange in progress as cut, and stale bytes after it
// are nobody's leftovers: nothing is joined across the gap. The same holds at a line that could
// not be read (a bad line, one too long, one cut short; a file that could not be read): a read
// of unknown place, after which nothing of the exchange in progress is known. It ends there,
// cut, and the lines after it are read as those of a log whose beginning is missing (below),
// never moved up into the places before them. And at a change of file: an exchange goes on
// into the next file only where that is the next part of the same run of the program (the
// record's record-<UTC start>-<pid>-<part>.log, the part after; AssemblerOptions::files), and
// is cut at any other; the port open is then none, as at the log's beginning.
//
// An exchange opens with TIMEINIT (a start) or a crop code and goes on while each call fits the
// next step of its shape. Calls that open no exchange (the log's beginning dropped by the
// record's bound, or lines lost) make a piece, which goes on while its calls still fit some
// shape somewhere and is then placed where they fit: its values at their positions, its kind
// when only one kind fits. A call that fits no shape at all is a piece of its own, with no
// values. Either way the exchange is cut. Lines lost within an exchange in a way that still fits
// its shape (a read and its acknowledgement, both) cannot be told from the log: the values after
// them sit where the log puts them.

#include "BatchedLineReader.h"
#include "DeviceBytes.h"
#include "Line.h"
#include "LineReader.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace linelog {

enum class ExchangeKind : std::uint8_t {
    Start,
    Barley,
    Wheat,
    Rye,
    Oats,
    Pea,
    // A piece of an exchange whose beginning is not in the log and whose shape fits more than
    // one kind (only a burst, say).
    Unknown,
};

// "start", "barley", ..., "pea"; "" for Unknown.
const char *kindName(ExchangeKind kind);

constexpr int kStartValueCount = kStartSampleCount;  // positions from 0, kept at their index
constexpr int kBurstValueCount = kBurstSampleCount;  // positions from 1, kept at index 0 onwards

// A line of an exchange or beside one, with where it was read.
struct LogLine {
    Line line;
    std::uint32_t file = 0;
    std::uint64_t lineNumber = 0;
    // The wall-clock time of the line, from the last CLOCK line of its file; none before one.
    std::optional<WallClock> clock;
};

struct Exchange {
    ExchangeKind kind = ExchangeKind::Unknown;
    // The port the exchange ran on: that of the last OPENCOM that opened one ("COM4"); empty
    // when none was open (a failed OPENCOM or a CLOSECOM since).
    std::string port;
    // The first line of the exchange, as read: its seconds (micros), file, number, clock.
    LogLine first;

    // The values read, by position: -1 a read that got no byte; empty, a position the log never
    // reached (a cut exchange) or a crop's (which has no start values).
    std::array<std::optional<int>, kStartValueCount> start;
    std::array<std::optional<int>, kBurstValueCount> burst;  // burst[0] is position 1

    // Reads that got -1.
    int missing = 0;
    // Stale bytes dropped within the exchange, and those dropped at the next exchange's first
    // command (TIMEINIT or SENDBYTE CMD_START of a start, the first SENDBYTE of a crop): bytes that
    // came after this exchange's last read. leftoverStale is that second part; its STALE lines
    // are in the next exchange's lines, where they were written.
    std::int64_t stale = 0;
    std::int64_t leftoverStale = 0;
    // LOST, BACK, STUCK, UNSTUCK lines of the exchange, in order; LOSTLINES where lines were
    // lost within it (it ends the exchange).
    std::vector<Word> events;
    // The exchange is incomplete in the log: the log ends in it, its beginning is not in the
    // log (the record's bound dropped it, lines were lost), the port was opened or closed within
    // it, lines were lost within it (LOSTLINES), or a line that does not fit its shape came.
    bool cut = false;

    // Every line of the exchange in order, calls and events, CLOCK lines within it too: what the
    // replay answers the exchange from. At most kMostLines (more: a broken log), then
    // linesLeftOut counts the rest.
    static constexpr std::size_t kMostLines = 1024;
    std::vector<LogLine> lines;
    std::uint64_t linesLeftOut = 0;

    // Which sequence of the reading it belongs to (Sequences.h: one run of the program, read as
    // one); 0 from an assembler fed by hand.
    std::uint32_t sequence = 0;

    // The sample the window's readouts showed at the end of the exchange: each read sets the
    // first readout (doubled), each burst read the second one too. lastValue: the last value
    // read, burst or start; lastBurstValue: the last burst value. None when there was none.
    std::optional<int> lastValue() const;
    std::optional<int> lastBurstValue() const;
    // events as the CSV writes them: "lost back cut", space-separated, "cut" last; "gap" for
    // lines lost within the exchange.
    std::string eventText() const;
};

// What the assembler hands on, in the log's order: an exchange, or a line outside every
// exchange (OPENCOM, CLOSECOM, READWAIT, CLOCK, LOSTLINES, or an event line that follows one of
// those).
struct OutsideLine {
    LogLine line;
    // The port open after this line (as Exchange::port).
    std::string port;
    // As Exchange::sequence.
    std::uint32_t sequence = 0;
};
using Item = std::variant<Exchange, OutsideLine>;
using ItemHandler = std::function<void(Item &&)>;

struct AssemblerOptions {
    // Keep every line of each exchange in Exchange::lines (what the replay answers from). Off,
    // lines stays empty and linesLeftOut 0, everything else is the same: what a table of the
    // exchanges needs, without a copy of every line.
    bool keepLines = true;
    // Off, an exchange keeps of each run of calls only its first and its last line: its first
    // line, every line that is not a call (events, CLOCK, READWAIT) with the call before it, and
    // its last line. What a summary of the events needs, without a copy of every read.
    bool keepEveryCall = true;
    // The names of the files the lines come from, by their index (SourcedLine::file): where the
    // file changes, the exchange in progress goes on only when the new file is the next part of
    // the same run (continuesRun, Sequences.h); at any other change it is cut. Empty: every change
    // of file cuts.
    std::vector<std::string> files;
};

// Turns the line stream into exchanges. Feed it every line in order with push(), then finish().
// Each item is handed on once it is complete; an exchange waits for the first command of the
// next one (its leftover stale bytes), so items come a few lines behind the input. Memory stays
// flat whatever the input: an exchange holds at most Exchange::kMostLines lines.
class ExchangeAssembler {
public:
    explicit ExchangeAssembler(ItemHandler onItem, AssemblerOptions options = {});
    ~ExchangeAssembler();
    ExchangeAssembler(const ExchangeAssembler &) = delete;
    ExchangeAssembler &operator=(const ExchangeAssembler &) = delete;

    void push(const SourcedLine &line);
    // The same; its argument is copied only where a line is kept.
    void push(SourcedLine &&line);
    // A line whose argument is a view (LineReader's fastest form): copied only where kept.
    void push(const SourcedLineView &line);
    // A run that markPlainExchanges marked: the same as its lines pushed one by one, at a
    // fraction of the cost.
    void push(const BatchedLineReader::LineRun &run);
    // A line that could not be read came here (a reader's problem, a last line cut short): the
    // exchange in progress ends, cut, and nothing after it is joined to what came before. Told
    // before the line that follows it; a LOSTLINES right after it (CLOCK lines aside) is the
    // same gap, marked on the exchange it cuts.
    void pushUnreadable();
    // The reader's next line or run pushed, and before it pushUnreadable() when the reader passed
    // a place it could not read (its unreadPlaces() grew); false, and no line pushed, after the
    // last. The reader is best made with markPlainExchanges as its finder.
    bool pushNext(BatchedLineReader &reader);
    // The same line by line.
    bool pushNext(LineReader &reader);
    // The end of the log: an exchange still open is cut, everything is handed on.
    void finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Marks in a batch of lines the exchanges that are whole and plain: from the call that opens a
// shape, every call of that shape in order and nothing else among them, which is nearly every
// exchange of a log. A finder for BatchedLineReader: the parsing threads find them side by side,
// and the assembler takes each at once.
void markPlainExchanges(const BatchedLineReader::BatchLines &lines, std::vector<BatchedLineReader::RunMark> *runs,
                        std::vector<std::int16_t> *numbers);

} // namespace linelog
