#include "Exchange.h"

#include "BatchedLineReader.h"
#include "Sequences.h"

#include <algorithm>

namespace linelog {

namespace {

enum class Role : std::uint8_t { None, StartValue, BurstValue };

// One call of an exchange's shape. A READBYTE or DELAY step takes any value.
struct Step {
    Word word;
    int value;
    Role role;
    int position;       // index into Exchange::start or Exchange::burst
    bool leftoverWindow; // stale bytes dropped here came after the previous exchange's reads
};

struct Shape {
    ExchangeKind kind;
    std::vector<Step> steps;
    std::vector<std::size_t> reads;  // the READBYTE steps, in order
};

void appendBurst(std::vector<Step> &steps)
{
    steps.push_back({Word::SendByte, CMD_BURST, Role::None, 0, false});
    for (int i = 0; i < kBurstValueCount; ++i)
        steps.push_back({Word::ReadByte, 0, Role::BurstValue, i, false});
}

std::vector<Shape> makeShapes()
{
    std::vector<Shape> shapes;
    Shape start{ExchangeKind::Start, {}, {}};
    start.steps.push_back({Word::TimeInit, 0, Role::None, 0, true});
    start.steps.push_back({Word::SendByte, CMD_START, Role::None, 0, true});
    start.steps.push_back({Word::Delay, 0, Role::None, 0, false});
    start.steps.push_back({Word::SendByte, CMD_START, Role::None, 0, false});
    for (int i = 0; i < kStartValueCount; ++i) {
        start.steps.push_back({Word::ReadByte, 0, Role::StartValue, i, false});
        start.steps.push_back({Word::SendByte, CMD_ACK, Role::None, 0, false});
    }
    appendBurst(start.steps);
    shapes.push_back(std::move(start));

    const std::pair<ExchangeKind, int> crops[] = {{ExchangeKind::Barley, CROP_BARLEY}, {ExchangeKind::Wheat, CROP_WHEAT},
                                                  {ExchangeKind::Rye, CROP_RYE},       {ExchangeKind::Oats, CROP_OATS},
                                                  {ExchangeKind::Pea, CROP_PEA}};
    for (const auto &[kind, code] : crops) {
        Shape crop{kind, {}, {}};
        for (int i = 0; i < kCropRepeatCount; ++i)
            crop.steps.push_back({Word::SendByte, code, Role::None, 0, i == 0});
        appendBurst(crop.steps);
        shapes.push_back(std::move(crop));
    }
    for (Shape &shape : shapes) {
        for (std::size_t i = 0; i < shape.steps.size(); ++i) {
            if (shape.steps[i].word == Word::ReadByte)
                shape.reads.push_back(i);
        }
    }
    return shapes;
}

const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> all = makeShapes();
    return all;
}

// A call as the shapes see it: its routine and its number.
struct Call {
    Word word;
    std::int64_t value;
};

// An exchange's calls so far, in place: never more than the longest shape's steps and one (an
// exchange or a piece ends at the first call that fits no step). Taken on every line of a log,
// so a fixed array rather than a vector, and each call written field by field: a Call made
// whole on the stack and copied in as 16 bytes stalls, the wide load waiting for the two narrow
// stores.
class CallList {
public:
    static constexpr std::size_t kMost = 2 * kStartValueCount + kBurstValueCount + 8;

    CallList() = default;
    CallList(Word word, std::int64_t value) { emplace_back(word, value); }
    void emplace_back(Word word, std::int64_t value)
    {
        if (m_size == kMost)
            return;  // cannot happen with the shapes above; never written past
        m_calls[m_size].word = word;
        m_calls[m_size].value = value;
        ++m_size;
    }
    void pop_back() { --m_size; }
    void clear() { m_size = 0; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const Call &operator[](std::size_t i) const { return m_calls[i]; }

private:
    std::array<Call, kMost> m_calls;
    std::size_t m_size = 0;
};

bool fits(const Step &step, Word word, std::int64_t value)
{
    if (step.word != word)
        return false;
    return step.word != Word::SendByte || step.value == value;
}

bool fits(const Step &step, const Call &call)
{
    return fits(step, call.word, call.value);
}

bool fits(const Step &step, const LineView &line)
{
    return fits(step, line.word, line.value);
}

// The shape an exchange opens with this call: TIMEINIT a start, a crop code a crop.
const Shape *shapeOpenedBy(Word word, std::int64_t value)
{
    for (const Shape &shape : shapes()) {
        if (fits(shape.steps.front(), word, value))
            return &shape;
    }
    return nullptr;
}

const Shape *shapeOpenedBy(const LineView &line)
{
    return shapeOpenedBy(line.word, line.value);
}

SourcedLineView viewOf(const SourcedLine &in)
{
    SourcedLineView view;
    view.line.micros = in.line.micros;
    view.line.word = in.line.word;
    view.line.argument = in.line.argument;
    view.line.value = in.line.value;
    view.line.clock = in.line.clock;
    view.file = in.file;
    view.lineNumber = in.lineNumber;
    return view;
}

bool isEventOfTheLine(Word word)
{
    return word == Word::Stale || word == Word::Lost || word == Word::Back || word == Word::Stuck
        || word == Word::Unstuck;
}

// The longest argument of a call held without a copy when not every call is kept: a call's
// number as the library writes it is a few digits.
constexpr std::size_t kHeldArgumentBytes = 15;

std::int64_t floorDivide(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

const char *kindName(ExchangeKind kind)
{
    switch (kind) {
    case ExchangeKind::Start:
        return "start";
    case ExchangeKind::Barley:
        return "barley";
    case ExchangeKind::Wheat:
        return "wheat";
    case ExchangeKind::Rye:
        return "rye";
    case ExchangeKind::Oats:
        return "oats";
    case ExchangeKind::Pea:
        return "pea";
    case ExchangeKind::Unknown:
        break;
    }
    return "";
}

std::optional<int> Exchange::lastBurstValue() const
{
    for (auto it = burst.rbegin(); it != burst.rend(); ++it) {
        if (*it)
            return *it;
    }
    return std::nullopt;
}

std::optional<int> Exchange::lastValue() const
{
    if (const std::optional<int> value = lastBurstValue())
        return value;
    for (auto it = start.rbegin(); it != start.rend(); ++it) {
        if (*it)
            return *it;
    }
    return std::nullopt;
}

std::string Exchange::eventText() const
{
    std::string text;
    auto add = [&text](const char *word) {
        if (!text.empty())
            text += ' ';
        text += word;
    };
    for (Word word : events) {
        switch (word) {
        case Word::Lost:
            add("lost");
            break;
        case Word::Back:
            add("back");
            break;
        case Word::Stuck:
            add("stuck");
            break;
        case Word::Unstuck:
            add("unstuck");
            break;
        case Word::LostLines:
            add("gap");
            break;
        default:
            break;
        }
    }
    if (cut)
        add("cut");
    return text;
}

struct ExchangeAssembler::State {
    State(ItemHandler handler, AssemblerOptions options)
        : onItem(std::move(handler)), keepLines(options.keepLines), keepEveryCall(options.keepEveryCall),
          files(std::move(options.files))
    {
    }

    ItemHandler onItem;
    const bool keepLines;
    const bool keepEveryCall;
    // The files' names, for whether the next file goes on from the one before.
    const std::vector<std::string> files;
    std::string port;

    // The last CLOCK line of the current file: its time and its seconds.
    bool haveClock = false;
    WallClock clockBase;
    std::int64_t clockMicros = 0;
    std::uint32_t file = 0;
    bool anyLine = false;

    // The exchange being read. shape is null for a piece whose beginning is missing, collected
    // until it ends and then matched against the shapes.
    std::optional<Exchange> current;
    const Shape *shape = nullptr;
    std::size_t next = 0;       // the step the next call must fit
    // The current exchange's calls in order: what its shape is matched by, kept apart from its
    // lines so that a reader that keeps no line can still place a piece. No more than the
    // longest shape's steps (an exchange or a piece ends at the first call that fits no step).
    CallList calls;
    // Of a piece: where its calls so far fit, and how many calls it has.
    struct Placement {
        const Shape *shape;
        std::size_t offset;
    };
    std::vector<Placement> live;
    std::size_t pieceCalls = 0;
    bool inWindow = false;      // the last call was one of the leftover window's steps

    // The last exchange that ended, waiting for its leftovers, and the outside lines after it.
    std::optional<Exchange> pending;
    std::vector<OutsideLine> afterPending;

    static std::optional<WallClock> clockAt(bool have, const WallClock &base, std::int64_t baseMicros, std::int64_t micros)
    {
        if (!have)
            return std::nullopt;
        return WallClock{base.utcMillis + floorDivide(micros - baseMicros, 1000), base.offsetMinutes};
    }

    std::optional<WallClock> clockOf(std::int64_t micros) const
    {
        return clockAt(haveClock, clockBase, clockMicros, micros);
    }

    LogLine logLine(const SourcedLineView &in) const
    {
        LogLine out;
        copyLine(in.line, &out.line);
        out.file = in.file;
        out.lineNumber = in.lineNumber;
        out.clock = clockOf(in.line.micros);
        return out;
    }

    [[gnu::noinline]] void flushPending()
    {
        if (!pending && afterPending.empty())
            return;
        if (pending) {
            Item item(std::move(*pending));
            pending.reset();
            onItem(std::move(item));
        }
        for (OutsideLine &line : afterPending)
            onItem(Item(std::move(line)));
        afterPending.clear();
    }

    void giveOutside(const SourcedLineView &in)
    {
        OutsideLine outside{logLine(in), port};
        if (pending)
            afterPending.push_back(std::move(outside));
        else
            onItem(Item(std::move(outside)));
    }

    // The last call of a run, when not every call is kept: held with its few bytes until a line
    // that is not a call, or the exchange's end, keeps it; the calls before it in the run are
    // never copied.
    struct HeldCall {
        bool any = false;
        std::int64_t micros = 0;
        Word word = Word::TimeInit;
        std::int64_t value = 0;
        std::uint32_t file = 0;
        std::uint64_t lineNumber = 0;
        // The clock as it stood: the call's own time is reckoned only for the one kept.
        bool haveClock = false;
        WallClock clockBase;
        std::int64_t clockMicros = 0;
        std::uint8_t argumentSize = 0;
        char argument[kHeldArgumentBytes] = {};
    };
    HeldCall held;

    void hold(const SourcedLineView &in)
    {
        held.any = true;
        held.micros = in.line.micros;
        held.word = in.line.word;
        held.value = in.line.value;
        held.file = in.file;
        held.lineNumber = in.lineNumber;
        held.haveClock = haveClock;
        held.clockBase = clockBase;
        held.clockMicros = clockMicros;
        held.argumentSize = static_cast<std::uint8_t>(in.line.argument.size());
        // Byte by byte: a call's argument is a few digits, a library call costs more.
        char *to = held.argument;
        for (char c : in.line.argument)
            *to++ = c;
    }

    void release(Exchange &exchange)
    {
        if (!held.any)
            return;
        held.any = false;
        LogLine line;
        line.line.micros = held.micros;
        line.line.word = held.word;
        line.line.value = held.value;
        line.line.argument.assign(held.argument, held.argumentSize);
        line.file = held.file;
        line.lineNumber = held.lineNumber;
        line.clock = clockAt(held.haveClock, held.clockBase, held.clockMicros, held.micros);
        add(exchange, std::move(line));
    }

    static void add(Exchange &exchange, LogLine &&line)
    {
        if (exchange.lines.size() < Exchange::kMostLines)
            exchange.lines.push_back(std::move(line));
        else
            ++exchange.linesLeftOut;
    }

    // Inlined where every line passes: most lines keep nothing, or are held.
    [[gnu::always_inline]] void keep(Exchange &exchange, const SourcedLineView &in)
    {
        if (!keepLines)
            return;
        const bool own = current && &exchange == &*current;
        if (!keepEveryCall && own && isCall(in.line.word) && !exchange.lines.empty()
            && in.line.argument.size() <= sizeof held.argument) {
            hold(in);
            return;
        }
        keepLine(exchange, in, own);
    }

    [[gnu::noinline]] void keepLine(Exchange &exchange, const SourcedLineView &in, bool own)
    {
        if (own)
            release(exchange);
        add(exchange, logLine(in));
    }

    void setValue(Exchange &exchange, const Step &step, int value)
    {
        if (step.role == Role::StartValue)
            exchange.start[static_cast<std::size_t>(step.position)] = value;
        else if (step.role == Role::BurstValue)
            exchange.burst[static_cast<std::size_t>(step.position)] = value;
    }

    // Every place where calls fit a shape as one run.
    static std::vector<Placement> placementsOf(const CallList &calls)
    {
        std::vector<Placement> found;
        for (const Shape &shape : shapes()) {
            if (calls.empty() || calls.size() > shape.steps.size())
                continue;
            for (std::size_t offset = 0; offset + calls.size() <= shape.steps.size(); ++offset) {
                bool all = true;
                for (std::size_t i = 0; i < calls.size() && all; ++i)
                    all = fits(shape.steps[offset + i], calls[i]);
                if (all)
                    found.push_back({&shape, offset});
            }
        }
        return found;
    }

    // The piece's placements that the next call still fits; false, and nothing changed, when
    // none does. Kept from call to call, so a piece costs no more than its few placements a line.
    bool extendPiece(const LineView &call)
    {
        std::vector<Placement> still;
        for (const Placement &placement : live) {
            const std::size_t at = placement.offset + pieceCalls;
            if (at < placement.shape->steps.size() && fits(placement.shape->steps[at], call))
                still.push_back(placement);
        }
        if (still.empty())
            return false;
        live = std::move(still);
        ++pieceCalls;
        return true;
    }

    void addToPiece(const SourcedLineView &in)
    {
        if (in.line.word == Word::ReadByte && in.line.value < 0)
            ++current->missing;
        calls.emplace_back(in.line.word, in.line.value);
        keep(*current, in);
    }

    // A piece without its beginning: placed where its calls fit a shape, preferring a shape's
    // end (the piece was followed by another exchange, or the log's beginning was dropped
    // before it). Its kind is known only when every placement that fits agrees on it; a piece
    // that fits nowhere keeps no values.
    void placePiece(Exchange &piece)
    {
        piece.start.fill(std::nullopt);
        piece.burst.fill(std::nullopt);
        piece.kind = ExchangeKind::Unknown;
        std::vector<Placement> atEnd;
        for (const Placement &placement : live) {
            if (placement.offset + pieceCalls == placement.shape->steps.size())
                atEnd.push_back(placement);
        }
        const std::vector<Placement> &chosen = atEnd.empty() ? live : atEnd;
        if (chosen.empty())
            return;
        ExchangeKind kind = chosen.front().shape->kind;
        for (const Placement &placement : chosen) {
            if (placement.shape->kind != kind)
                kind = ExchangeKind::Unknown;
        }
        piece.kind = kind;
        const Placement &placement = chosen.front();
        for (std::size_t i = 0; i < calls.size() && placement.offset + i < placement.shape->steps.size(); ++i)
            setValue(piece, placement.shape->steps[placement.offset + i], static_cast<int>(calls[i].value));
    }

    [[gnu::noinline]] void endCurrent(bool cut)
    {
        if (!current)
            return;
        release(*current);
        Exchange exchange = std::move(*current);
        current.reset();
        if (shape == nullptr) {
            placePiece(exchange);
            cut = true;
        }
        exchange.cut = exchange.cut || cut;
        shape = nullptr;
        inWindow = false;
        flushPending();
        pending = std::move(exchange);
    }

    void begin(const Shape *opened, const SourcedLineView &in)
    {
        current.emplace();
        current->kind = opened != nullptr ? opened->kind : ExchangeKind::Unknown;
        current->port = port;
        current->first = logLine(in);
        // Every line, or of each run of calls only its first and last (a few in all).
        if (keepLines)
            current->lines.reserve(!keepEveryCall ? 4 : opened != nullptr ? opened->steps.size() + 8 : 16);
        shape = opened;
        next = 0;
        calls.clear();
    }

    // A call that fits the current exchange's next step: nearly every line, inlined into push()
    // so that a line costs no call of its own.
    [[gnu::always_inline]] void advance(const SourcedLineView &in)
    {
        const Step &step = shape->steps[next];
        if (in.line.word == Word::ReadByte) {
            setValue(*current, step, static_cast<int>(in.line.value));
            if (in.line.value < 0)
                ++current->missing;
        }
        inWindow = step.leftoverWindow;
        if (!inWindow && (pending || !afterPending.empty()))
            flushPending();
        calls.emplace_back(in.line.word, in.line.value);
        keep(*current, in);
        ++next;
        if (next == shape->steps.size())
            endCurrent(false);
    }

    // Nearly every line of a log is the next step of the exchange being read: that case stays
    // small enough to be inlined into push(), the rest of call() is out of line.
    void call(const SourcedLineView &in)
    {
        if (current && shape != nullptr && fits(shape->steps[next], in.line)) {
            advance(in);
            return;
        }
        callOutOfStep(in);
    }

    [[gnu::noinline]] void callOutOfStep(const SourcedLineView &in)
    {
        const LineView &text = in.line;
        const bool portLine = text.word == Word::OpenCom || text.word == Word::CloseCom;
        const Shape *opened = shapeOpenedBy(text);
        if (current && !portLine && opened == nullptr) {
            if (shape == nullptr) {
                // A piece goes on while its calls still fit some shape somewhere.
                if (extendPiece(text)) {
                    addToPiece(in);
                    return;
                }
            } else {
                // An exchange that opened like one (a crop code) but goes on like the later
                // part of one (the record's bound dropped its first codes) is a piece.
                calls.emplace_back(text.word, text.value);
                std::vector<Placement> found = placementsOf(calls);
                calls.pop_back();
                if (!found.empty()) {
                    shape = nullptr;
                    live = std::move(found);
                    pieceCalls = calls.size() + 1;
                    addToPiece(in);
                    return;
                }
            }
        }
        // An exchange ends at the first call that does not fit its shape.
        if (current)
            endCurrent(true);
        if (portLine) {
            flushPending();
            if (text.word == Word::CloseCom || text.value == 0)
                port.clear();
            else
                port = portOfMode(text.argument);
            giveOutside(in);
            return;
        }
        begin(opened, in);
        if (opened != nullptr) {
            advance(in);
            return;
        }
        inWindow = false;
        live = placementsOf(CallList(text.word, text.value));
        pieceCalls = 1;
        addToPiece(in);
    }

    // STALE, LOST, BACK, STUCK, UNSTUCK: of the call line before.
    void event(const SourcedLineView &in)
    {
        const LineView &text = in.line;
        Exchange *owner = nullptr;
        if (current)
            owner = &*current;
        else if (pending && afterPending.empty())
            owner = &*pending;
        if (owner == nullptr) {
            giveOutside(in);
            return;
        }
        if (text.word == Word::Stale) {
            // A STALE after the last read of a complete exchange (a line out of step) finds no
            // current exchange: its bytes are the pending one's own.
            const bool ofCurrent = current && owner == &*current;
            if (ofCurrent && inWindow && pending) {
                pending->stale += text.value;
                pending->leftoverStale += text.value;
            } else {
                owner->stale += text.value;
            }
        } else {
            owner->events.push_back(text.word);
        }
        keep(*owner, in);
    }

    // Where nothing of the exchange in progress is known beyond (lines lost, a line that could
    // not be read, a file that does not go on from the one before): the exchange ends there,
    // cut, and stale bytes after it are nobody's leftovers. The lines after it make a piece or
    // a new exchange, as at the log's beginning: never the rest of this one, one place up.
    void cutHere()
    {
        endCurrent(true);
        flushPending();
    }

    // A line that could not be read came before the next line: cut there, once that line is
    // known to be no LOSTLINES (a line cut short by a full disk, then the mark of the lines lost
    // after it, make one gap, named so on the exchange it cuts). CLOCK lines between them
    // change nothing.
    bool unreadBefore = false;

    [[gnu::noinline]] void settleUnread(Word next)
    {
        if (next == Word::Clock)
            return;
        unreadBefore = false;
        if (next != Word::LostLines)
            cutHere();
    }

    void noteFile(const SourcedLineView &in)
    {
        if (!anyLine || in.file != file)
            changeFile(in.file);
    }

    [[gnu::noinline]] void changeFile(std::uint32_t to)
    {
        // Only the next part of the same run goes on where the file before ended; any other file
        // is another run's, or comes after a gap, with its own port.
        const bool goesOn = anyLine && file < files.size() && to < files.size() && continuesRun(files[file], files[to]);
        if (anyLine && !goesOn) {
            cutHere();
            port.clear();
        }
        // Each file of a record starts with its own CLOCK line; a file without one (a trace
        // from before that line existed, or another machine) has no clock, rather than a
        // wrong one.
        haveClock = false;
        file = to;
        anyLine = true;
    }

    // A whole plain exchange at once (markPlainExchanges): what its lines one by one would do,
    // with no step of the shape looked up line by line. Its calls are not kept in calls, which
    // only a piece or an exchange still being read needs.
    void pushRun(const BatchedLineReader::LineRun &run)
    {
        if (unreadBefore)
            settleUnread(Word::TimeInit);  // a run opens with a call
        const Shape &opened = shapes()[run.tag()];
        SourcedLineView line;
        run.line(0, &line);
        noteFile(line);
        if (current && shape != nullptr && fits(shape->steps[next], line.line)) {
            // It goes on the exchange being read (more crop codes than a crop has): line by line.
            for (std::size_t i = 0; i < run.size(); ++i) {
                run.line(i, &line);
                push(line);
            }
            return;
        }
        if (current)
            endCurrent(true);
        begin(&opened, line);
        Exchange &exchange = *current;
        const std::int16_t *values = run.numbers();
        for (std::size_t read = 0; read < opened.reads.size(); ++read) {
            setValue(exchange, opened.steps[opened.reads[read]], values[read]);
            if (values[read] < 0)
                ++exchange.missing;
        }
        if (keepLines) {
            // Every line, or the first and the last as held calls leave them.
            const std::size_t last = run.size() - 1;
            for (std::size_t i = 0; i <= last; i = keepEveryCall || i == last ? i + 1 : last) {
                run.line(i, &line);
                add(exchange, logLine(line));
            }
        }
        next = run.size();
        endCurrent(false);
    }

    void push(const SourcedLineView &in)
    {
        if (unreadBefore)
            settleUnread(in.line.word);
        noteFile(in);
        const Word word = in.line.word;
        if (word == Word::Clock) {
            haveClock = true;
            clockBase = in.line.clock;
            clockMicros = in.line.micros;
        }
        if (isCall(word)) {
            call(in);
        } else if (word == Word::LostLines) {
            // The lines on either side of the gap belong to no one exchange, and stale bytes
            // after it are no leftovers of the exchange before it.
            if (current)
                current->events.push_back(Word::LostLines);
            cutHere();
            giveOutside(in);
        } else if (isEventOfTheLine(word)) {
            event(in);
        } else if (current) {
            // CLOCK or READWAIT within an exchange: kept with it.
            keep(*current, in);
        } else {
            giveOutside(in);
        }
    }
};

ExchangeAssembler::ExchangeAssembler(ItemHandler onItem, AssemblerOptions options)
    : m_state(std::make_unique<State>(std::move(onItem), options))
{
}

ExchangeAssembler::~ExchangeAssembler() = default;

void ExchangeAssembler::push(const SourcedLine &line)
{
    m_state->push(viewOf(line));
}

void ExchangeAssembler::push(SourcedLine &&line)
{
    m_state->push(viewOf(line));
}

void ExchangeAssembler::push(const SourcedLineView &line)
{
    m_state->push(line);
}

void ExchangeAssembler::push(const BatchedLineReader::LineRun &run)
{
    m_state->pushRun(run);
}

void ExchangeAssembler::pushUnreadable()
{
    m_state->unreadBefore = true;
}

bool ExchangeAssembler::pushNext(BatchedLineReader &reader)
{
    SourcedLineView line;
    BatchedLineReader::LineRun run;
    const std::uint64_t unread = reader.unreadPlaces();
    const BatchedLineReader::Next next = reader.next(&line, &run);
    // A place that could not be read came before what the reader gives now.
    if (reader.unreadPlaces() != unread)
        m_state->unreadBefore = true;
    switch (next) {
    case BatchedLineReader::Next::Line:
        m_state->push(line);
        return true;
    case BatchedLineReader::Next::Run:
        m_state->pushRun(run);
        return true;
    case BatchedLineReader::Next::End:
        break;
    }
    return false;
}

bool ExchangeAssembler::pushNext(LineReader &reader)
{
    SourcedLineView line;
    const std::uint64_t unread = reader.unreadPlaces();
    const bool read = reader.next(&line);
    if (reader.unreadPlaces() != unread)
        m_state->unreadBefore = true;
    if (read)
        m_state->push(line);
    return read;
}

void markPlainExchanges(const BatchedLineReader::BatchLines &lines, std::vector<BatchedLineReader::RunMark> *runs,
                        std::vector<std::int16_t> *numbers)
{
    const std::vector<Shape> &all = shapes();
    const std::size_t count = lines.size();
    for (std::size_t i = 0; i < count;) {
        const Shape *opened = shapeOpenedBy(lines.word(i), lines.value(i));
        const std::size_t steps = opened != nullptr ? opened->steps.size() : 0;
        bool whole = opened != nullptr && i + steps <= count;
        for (std::size_t j = 0; whole && j < steps; ++j) {
            // A call held as the assembler holds one: its argument as short as the library writes it.
            whole = fits(opened->steps[j], lines.word(i + j), lines.value(i + j))
                 && lines.argumentSize(i + j) <= kHeldArgumentBytes;
        }
        if (!whole) {
            ++i;
            continue;
        }
        // The values read, in the order of the shape's reads: all the assembler needs of the
        // lines between the first and the last.
        runs->push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(steps),
                         static_cast<std::uint32_t>(opened - all.data()), static_cast<std::uint32_t>(numbers->size())});
        for (std::size_t read : opened->reads)
            numbers->push_back(static_cast<std::int16_t>(lines.value(i + read)));
        i += steps;
    }
}

void ExchangeAssembler::finish()
{
    m_state->unreadBefore = false;
    m_state->endCurrent(true);
    m_state->flushPending();
}

} // namespace linelog
