// velorin-log cycles: one CSV row per exchange the program ran, in the log's order.
#include "CommandStart.h"
#include "Commands.h"
#include "CsvText.h"
#include "LineLog.h"
#include "InputCheck.h"
#include "LogOptions.h"
#include "OutputFile.h"
#include "ReadoutFormat.h"

#include <array>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: velorin-log cycles [LOG...] [-o FILE] [--from TIME] [--to TIME]\n"
    "One CSV row per exchange of the line logs named (the record when none is; - is standard\n"
    "input): time, seconds, port, exchange, s0-s22, b1-b20, left_readout, right_readout,\n"
    "missing, stale, events, doubtful (1: stale bytes, the values may sit one place late).\n"
    "Each run of the program is read on its own; the rows of two runs come in clock time order.\n"
    "TIME: log seconds (754.2), clock time (2026-12-19T10:32:05) or a time of day (12:15:41)\n"
    "on the log's only day. See velorin-log(1).\n";

constexpr std::size_t kFlushAt = 1 << 20;

std::string header()
{
    std::string line = "time,seconds,port,exchange";
    for (int i = 0; i < linelog::kStartValueCount; ++i)
        line += ",s" + std::to_string(i);
    for (int i = 1; i <= linelog::kBurstValueCount; ++i)
        line += ",b" + std::to_string(i);
    line += ",left_readout,right_readout,missing,stale,events,doubtful\n";
    return line;
}

void appendNumber(std::string &line, long long value)
{
    // append(pointer, length): append(first, last) takes the iterator path, several times the
    // cost, on the fifty numbers of every row.
    char text[24];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    line.append(text, static_cast<std::size_t>(end.ptr - text));
}

// The log's seconds as it writes them, six decimals.
void appendSeconds(std::string &line, long long micros)
{
    appendNumber(line, micros / 1000000);
    char fraction[7];
    long long rest = micros % 1000000;
    for (int i = 5; i >= 0; --i, rest /= 10)
        fraction[i] = char('0' + rest % 10);
    fraction[6] = '\0';
    line += '.';
    line.append(fraction, 6);
}

// Every value a read can give (-1..255) with its comma before it, made once: a row has 43.
class ValueTexts {
public:
    ValueTexts()
    {
        for (int value = kLeast; value <= kMost; ++value) {
            Text &text = m_texts[static_cast<std::size_t>(value - kLeast)];
            text.bytes[0] = ',';
            text.size = static_cast<std::uint8_t>(std::to_chars(text.bytes + 1, text.bytes + sizeof text.bytes, value).ptr - text.bytes);
        }
    }
    // The value's text at *at, moved on past it.
    void put(char *&at, int value) const
    {
        if (value < kLeast || value > kMost) {
            *at++ = ',';
            at = std::to_chars(at, at + 11, value).ptr;
            return;
        }
        const Text &text = m_texts[static_cast<std::size_t>(value - kLeast)];
        std::memcpy(at, text.bytes, sizeof text.bytes);  // whole, then only its own bytes count
        at += text.size;
    }

private:
    static constexpr int kLeast = -1;
    static constexpr int kMost = 255;
    struct Text {
        char bytes[4];
        std::uint8_t size;
    };
    std::array<Text, kMost - kLeast + 1> m_texts;
};

// The 43 values of a row, each with its comma, written into the row's bytes at once: a string
// append per value costs more than the value's digits.
void appendValues(std::string &line, const linelog::Exchange &exchange)
{
    static const ValueTexts texts;
    char text[(linelog::kStartValueCount + linelog::kBurstValueCount) * 12];
    char *at = text;
    auto put = [&at](const std::optional<int> &value) {
        if (value)
            texts.put(at, *value);
        else
            *at++ = ',';
    };
    for (const std::optional<int> &value : exchange.start)
        put(value);
    for (const std::optional<int> &value : exchange.burst)
        put(value);
    line.append(text, static_cast<std::size_t>(at - text));
}

// The readouts as the window shows them, with '.' whatever the user's locale: made once for
// every value a read can give (-1..255) by the window's own function, then looked up.
class ReadoutTexts {
public:
    ReadoutTexts()
    {
        for (int sample = -1; sample <= 255; ++sample) {
            m_texts[0][static_cast<std::size_t>(sample + 1)] = readoutText(Readout::Left, sample, QLocale::c()).toStdString();
            m_texts[1][static_cast<std::size_t>(sample + 1)] = readoutText(Readout::Right, sample, QLocale::c()).toStdString();
        }
    }
    void append(std::string &line, Readout which, const std::optional<int> &sample) const
    {
        line += ',';
        if (sample && *sample >= -1 && *sample <= 255)
            line += m_texts[which == Readout::Left ? 0 : 1][static_cast<std::size_t>(*sample + 1)];
    }

private:
    std::array<std::array<std::string, 257>, 2> m_texts;
};

void appendRow(std::string &out, const linelog::Exchange &exchange, const ReadoutTexts &readouts)
{
    if (exchange.first.clock)
        out += linelog::formatWallClock(*exchange.first.clock);
    out += ',';
    appendSeconds(out, exchange.first.line.micros);
    out += ',';
    appendCsvText(out, exchange.port);
    out += ',';
    out += linelog::kindName(exchange.kind);
    appendValues(out, exchange);
    readouts.append(out, Readout::Left, exchange.lastValue());
    readouts.append(out, Readout::Right, exchange.lastBurstValue());
    out += ',';
    appendNumber(out, exchange.missing);
    out += ',';
    appendNumber(out, exchange.stale);
    out += ',';
    out += exchange.eventText();
    // A byte dropped as stale may have been a stray one (noise) that a read took as its
    // answer: every value after it then sits one place late. Nothing in the log tells which.
    out += exchange.stale > 0 ? ",1\n" : ",0\n";
}

} // namespace

int runCyclesCommand(int argc, char **argv)
{
    AcceptedLogOptions accepted{"cycles", kUsage};
    accepted.output = true;
    int status = 0;
    const std::optional<LogOptions> options = parseLogOptions(argc, argv, accepted, &status);
    if (!options)
        return status;

    // A reader that has gone (| head) ends the table quietly rather than by a signal.
    letGoneReadersFailWrites();
    OutputFile out("cycles", options->output);
    if (!out.open(options->logs))
        return 1;
    std::string text = header();
    text.reserve(kFlushAt + 4096);
    bool writeFailed = false;
    auto flush = [&]() {
        if (!writeFailed && !out.write(text.data(), text.size()))
            writeFailed = true;
        text.clear();
    };

    const ReadoutTexts readouts;
    // The table needs no exchange's lines: read as views, none kept. Each run of the program
    // read as one sequence, two runs' rows in the order of their clock times.
    linelog::AssemblerOptions keepNoLines;
    keepNoLines.keepLines = false;
    linelog::SequencedReading reading(options->logs, [&](linelog::Item &&item) {
        const linelog::Exchange *exchange = std::get_if<linelog::Exchange>(&item);
        if (exchange == nullptr || !options->range.contains(exchange->first.line.micros, exchange->first.clock))
            return;
        appendRow(text, *exchange, readouts);
        if (text.size() >= kFlushAt)
            flush();
    }, linelog::tellProblemOnStderr, keepNoLines);
    while (!writeFailed && reading.readSome()) {
    }
    const linelog::ReadFigures figures = reading.figures();
    // Not one line of a line log, or no log that could be read: no table either, rather than a
    // header alone.
    if (!writeFailed && (tellNoLineWasOne("cycles", options->logs, figures) || figures.onlyUnreadableFiles()))
        return 1;
    flush();
    status = out.finish(readingStatus(figures));
    tellReadingEnd("cycles", figures);
    return status;
}
