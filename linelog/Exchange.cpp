#include "Exchange.h"

#include "BatchedLineReader.h"

#include <algorithm>

namespace linelog {

namespace {

constexpr int kCommandStart = 1;
constexpr int kCommandAck = 0;
constexpr int kCommandBurst = 3;
constexpr int kCropRepeats = 23;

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
};

void appendBurst(std::vector<Step> &steps)
{
    steps.push_back({Word::SendByte, kCommandBurst, Role::None, 0, false});
    for (int i = 0; i < kBurstValueCount; ++i)
        steps.push_back({Word::ReadByte, 0, Role::BurstValue, i, false});
}

std::vector<Shape> makeShapes()
{
    std::vector<Shape> shapes;
    Shape start{ExchangeKind::Start, {}};
    start.steps.push_back({Word::TimeInit, 0, Role::None, 0, true});
    start.steps.push_back({Word::SendByte, kCommandStart, Role::None, 0, true});
    start.steps.push_back({Word::Delay, 0, Role::None, 0, false});
    start.steps.push_back({Word::SendByte, kCommandStart, Role::None, 0, false});
    for (int i = 0; i < kStartValueCount; ++i) {
        start.steps.push_back({Word::ReadByte, 0, Role::StartValue, i, false});
        start.steps.push_back({Word::SendByte, kCommandAck, Role::None, 0, false});
    }
    appendBurst(start.steps);
    shapes.push_back(std::move(start));

    const std::pair<ExchangeKind, int> crops[] = {{ExchangeKind::Barley, 10}, {ExchangeKind::Wheat, 20},
                                                  {ExchangeKind::Rye, 30},    {ExchangeKind::Oats, 40},
                                                  {ExchangeKind::Pea, 50}};
    for (const auto &[kind, code] : crops) {
        Shape crop{kind, {}};
        for (int i = 0; i < kCropRepeats; ++i)
            crop.steps.push_back({Word::SendByte, code, Role::None, 0, i == 0});
        appendBurst(crop.steps);
        shapes.push_back(std::move(crop));
    }
    return shapes;
}

const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> all = makeShapes();
    return all;
}

bool fits(const Step &step, const Line &line)
{
    if (step.word != line.word)
        return false;
    return step.word != Word::SendByte || step.value == line.value;
}

// The shape an exchange opens with this call: TIMEINIT a start, a crop code a crop.
const Shape *shapeOpenedBy(const Line &line)
{
    for (const Shape &shape : shapes()) {
        if (fits(shape.steps.front(), line))
            return &shape;
    }
    return nullptr;
}

bool isEventOfTheLine(Word word)
{
    return word == Word::Stale || word == Word::Lost || word == Word::Back || word == Word::Stuck
        || word == Word::Unstuck;
}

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
        default:
            break;
        }
    }
    if (cut)
        add("cut");
    return text;
}

struct ExchangeAssembler::State {
    explicit State(ItemHandler handler) : onItem(std::move(handler)) {}

    ItemHandler onItem;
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

    LogLine logLine(SourcedLine &&in)
    {
        LogLine out;
        out.line = std::move(in.line);
        out.file = in.file;
        out.lineNumber = in.lineNumber;
        if (haveClock)
            out.clock = WallClock{clockBase.utcMillis + floorDivide(out.line.micros - clockMicros, 1000),
                                  clockBase.offsetMinutes};
        return out;
    }

    void flushPending()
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

    void giveOutside(LogLine line)
    {
        OutsideLine outside{std::move(line), port};
        if (pending)
            afterPending.push_back(std::move(outside));
        else
            onItem(Item(std::move(outside)));
    }

    static void keep(Exchange &exchange, LogLine line)
    {
        if (exchange.lines.size() < Exchange::kMostLines)
            exchange.lines.push_back(std::move(line));
        else
            ++exchange.linesLeftOut;
    }

    void setValue(Exchange &exchange, const Step &step, int value)
    {
        if (step.role == Role::StartValue)
            exchange.start[static_cast<std::size_t>(step.position)] = value;
        else if (step.role == Role::BurstValue)
            exchange.burst[static_cast<std::size_t>(step.position)] = value;
    }

    static std::vector<const Line *> callsOf(const Exchange &exchange)
    {
        std::vector<const Line *> calls;
        for (const LogLine &line : exchange.lines) {
            if (isCall(line.line.word))
                calls.push_back(&line.line);
        }
        return calls;
    }

    // Every place where calls fit a shape as one run.
    static std::vector<Placement> placementsOf(const std::vector<const Line *> &calls)
    {
        std::vector<Placement> found;
        for (const Shape &shape : shapes()) {
            if (calls.empty() || calls.size() > shape.steps.size())
                continue;
            for (std::size_t offset = 0; offset + calls.size() <= shape.steps.size(); ++offset) {
                bool all = true;
                for (std::size_t i = 0; i < calls.size() && all; ++i)
                    all = fits(shape.steps[offset + i], *calls[i]);
                if (all)
                    found.push_back({&shape, offset});
            }
        }
        return found;
    }

    // The piece's placements that the next call still fits; false, and nothing changed, when
    // none does. Kept from call to call, so a piece costs no more than its few placements a line.
    bool extendPiece(const Line &call)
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

    void addToPiece(LogLine line)
    {
        if (line.line.word == Word::ReadByte && line.line.value < 0)
            ++current->missing;
        keep(*current, std::move(line));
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
        const std::vector<const Line *> calls = callsOf(piece);
        for (std::size_t i = 0; i < calls.size() && placement.offset + i < placement.shape->steps.size(); ++i)
            setValue(piece, placement.shape->steps[placement.offset + i], static_cast<int>(calls[i]->value));
    }

    void endCurrent(bool cut)
    {
        if (!current)
            return;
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

    void begin(const Shape *opened, LogLine line)
    {
        current.emplace();
        current->kind = opened != nullptr ? opened->kind : ExchangeKind::Unknown;
        current->port = port;
        current->first = line;
        current->lines.reserve(opened != nullptr ? opened->steps.size() + 8 : 16);
        shape = opened;
        next = 0;
    }

    // A call that fits the current exchange's next step.
    void advance(LogLine line)
    {
        const Step &step = shape->steps[next];
        if (line.line.word == Word::ReadByte) {
            setValue(*current, step, static_cast<int>(line.line.value));
            if (line.line.value < 0)
                ++current->missing;
        }
        inWindow = step.leftoverWindow;
        if (!inWindow)
            flushPending();
        keep(*current, std::move(line));
        ++next;
        if (next == shape->steps.size())
            endCurrent(false);
    }

    void call(LogLine line)
    {
        const Line &text = line.line;
        if (current && shape != nullptr && fits(shape->steps[next], text)) {
            advance(std::move(line));
            return;
        }
        const bool portLine = text.word == Word::OpenCom || text.word == Word::CloseCom;
        const Shape *opened = shapeOpenedBy(text);
        if (current && !portLine && opened == nullptr) {
            if (shape == nullptr) {
                // A piece goes on while its calls still fit some shape somewhere.
                if (extendPiece(text)) {
                    addToPiece(std::move(line));
                    return;
                }
            } else {
                // An exchange that opened like one (a crop code) but goes on like the later
                // part of one (the record's bound dropped its first codes) is a piece.
                std::vector<const Line *> calls = callsOf(*current);
                calls.push_back(&text);
                std::vector<Placement> found = placementsOf(calls);
                if (!found.empty()) {
                    shape = nullptr;
                    live = std::move(found);
                    pieceCalls = calls.size();
                    addToPiece(std::move(line));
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
            giveOutside(std::move(line));
            return;
        }
        begin(opened, line);
        if (opened != nullptr) {
            advance(std::move(line));
            return;
        }
        inWindow = false;
        live = placementsOf({&line.line});
        pieceCalls = 1;
        addToPiece(std::move(line));
    }

    // STALE, LOST, BACK, STUCK, UNSTUCK: of the call line before.
    void event(LogLine line)
    {
        const Line &text = line.line;
        Exchange *owner = nullptr;
        if (current)
            owner = &*current;
        else if (pending && afterPending.empty())
            owner = &*pending;
        if (owner == nullptr) {
            giveOutside(std::move(line));
            return;
        }
        if (text.word == Word::Stale) {
            if (owner == &*current && inWindow && pending) {
                pending->stale += text.value;
                pending->leftoverStale += text.value;
            } else {
                owner->stale += text.value;
            }
        } else {
            owner->events.push_back(text.word);
        }
        keep(*owner, std::move(line));
    }

    void push(SourcedLine &&in)
    {
        if (!anyLine || in.file != file) {
            // Each file of a record starts with its own CLOCK line; a file without one (a trace
            // from before that line existed, or another machine) has no clock, rather than a
            // wrong one.
            haveClock = false;
            file = in.file;
            anyLine = true;
        }
        if (in.line.word == Word::Clock) {
            haveClock = true;
            clockBase = in.line.clock;
            clockMicros = in.line.micros;
        }
        const Word word = in.line.word;
        LogLine line = logLine(std::move(in));
        if (isCall(word)) {
            call(std::move(line));
        } else if (isEventOfTheLine(word)) {
            event(std::move(line));
        } else if (current) {
            // CLOCK or READWAIT within an exchange: kept with it.
            keep(*current, std::move(line));
        } else {
            giveOutside(std::move(line));
        }
    }
};

ExchangeAssembler::ExchangeAssembler(ItemHandler onItem) : m_state(std::make_unique<State>(std::move(onItem)))
{
}

ExchangeAssembler::~ExchangeAssembler() = default;

void ExchangeAssembler::push(const SourcedLine &line)
{
    m_state->push(SourcedLine(line));
}

void ExchangeAssembler::push(SourcedLine &&line)
{
    m_state->push(std::move(line));
}

void ExchangeAssembler::finish()
{
    m_state->endCurrent(true);
    m_state->flushPending();
}

ReadFigures readExchanges(const std::vector<std::string> &files, const ItemHandler &onItem, ProblemHandler onProblem)
{
    BatchedLineReader reader(files, std::move(onProblem));
    ExchangeAssembler assembler(onItem);
    SourcedLine line;
    while (reader.next(&line))
        assembler.push(std::move(line));
    assembler.finish();
    return ReadFigures{reader.goodLines(), reader.badLines(), reader.truncatedLines(), reader.unreadableFiles()};
}

} // namespace linelog
