// libFuzzer target for the line log's reader: every input is a line log, split at its line
// ends, each line through the parser and the good ones through the exchange assembler. Beyond
// memory errors, which the sanitizers catch, it checks what the reader promises of what it gives;
// a broken promise aborts, which libFuzzer keeps as a crash.
#include "LineLog.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkLine(const linelog::Line &line)
{
    using linelog::Word;
    require(line.micros >= 0);
    switch (line.word) {
    case Word::ReadByte:
        require(line.value >= -1 && line.value <= 255);
        break;
    case Word::SendByte:
        require(line.value >= -32768 && line.value <= 32767);
        break;
    case Word::Stale:
    case Word::LostLines:
        require(line.value >= 1);
        break;
    case Word::Lost:
    case Word::Back:
    case Word::Stuck:
    case Word::Unstuck:
        require(line.value >= 1 && line.value <= 255);
        require(line.argument.compare(0, 3, "COM") == 0);
        break;
    case Word::Clock:
        // One spelling per moment, except "Z" for "+00:00" and a leap second's ":60" (a clock
        // that counts leap seconds), which the C library's count makes the next minute's ":00".
        if (line.argument.back() != 'Z' && line.argument.compare(17, 2, "60") != 0)
            require(linelog::formatWallClock(line.clock) == line.argument);
        break;
    default:
        break;
    }
    require(line.argument.find(' ') == std::string::npos);
}

void checkExchange(const linelog::Exchange &exchange)
{
    int missing = 0;
    for (const std::optional<int> &value : exchange.start) {
        if (value) {
            require(*value >= -1 && *value <= 255);
            require(exchange.kind == linelog::ExchangeKind::Start || exchange.kind == linelog::ExchangeKind::Unknown);
        }
    }
    for (const std::optional<int> &value : exchange.burst) {
        if (value)
            require(*value >= -1 && *value <= 255);
    }
    for (const linelog::LogLine &line : exchange.lines) {
        if (line.line.word == linelog::Word::ReadByte && line.line.value < 0)
            ++missing;
    }
    require(exchange.linesLeftOut > 0 || missing == exchange.missing);
    require(exchange.lines.size() <= linelog::Exchange::kMostLines);
    require(!exchange.lines.empty());
    require(exchange.stale >= exchange.leftoverStale && exchange.leftoverStale >= 0);
    require(exchange.eventText().find("cut") == std::string::npos || exchange.cut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::uint64_t lastNumber = 0;
    linelog::ExchangeAssembler assembler([&lastNumber](linelog::Item &&item) {
        const linelog::LogLine &first = std::holds_alternative<linelog::Exchange>(item)
                                            ? std::get<linelog::Exchange>(item).first
                                            : std::get<linelog::OutsideLine>(item).line;
        if (const auto *exchange = std::get_if<linelog::Exchange>(&item))
            checkExchange(*exchange);
        // Items come in the log's order, each line in one of them only.
        require(first.lineNumber > lastNumber);
        lastNumber = first.lineNumber;
    });
    std::size_t begin = 0;
    std::uint64_t number = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        linelog::SourcedLine line;
        line.lineNumber = ++number;
        std::string reason;
        if (linelog::parseLine(text.substr(begin, end - begin), &line.line, &reason)) {
            require(reason.empty());
            checkLine(line.line);
            assembler.push(line);
        } else {
            require(!reason.empty());
            // As the readers tell it: the exchange in progress ends there.
            assembler.pushUnreadable();
        }
        begin = end + 1;
    }
    assembler.finish();
    return 0;
}
