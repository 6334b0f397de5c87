// The line log's reader: lines parsed or refused with a reason, files read in order with a
// truncated last line left out quietly, and the exchanges put back together from the lines.
#include "LineLog.h"
#include "LogText.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <charconv>
#include <fstream>

using namespace linelog;

namespace {

// The inputs the fuzz target keeps: its corpus and the inputs that once crashed it.
std::vector<std::string> fuzzInputs()
{
    // The iterator lists plain files directly in each of the two directories, in no promised
    // order, so no caller may count on the order. A directory that does not exist adds nothing;
    // the tests that use this list check that it is not empty.
    std::vector<std::string> inputs;
    for (const char *kept : {"linelog-corpus", "linelog-regressions"}) {
        QDirIterator found(QStringLiteral(VELORIN_FUZZ_DIR "/") + QLatin1String(kept), QDir::Files);
        while (found.hasNext())
            inputs.push_back(found.next().toStdString());
    }
    return inputs;
}

// Parses the text line by line and feeds each line to an ExchangeAssembler, which hands finished
// items back through its callback. A newline at the very end adds no empty last line, because the
// loop stops once begin reaches the text's size. A line that does not parse ends the whole run,
// since here it means that the test's own text is wrong.
std::vector<Item> assemble(const std::string &text)
{
    std::vector<Item> items;
    ExchangeAssembler assembler([&items](Item &&item) { items.push_back(std::move(item)); });
    std::size_t begin = 0;
    std::uint64_t number = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        SourcedLine line;
        // Numbered from 1 as the file readers do, so tests can check where an exchange began. The
        // file index stays at its default, there being one text.
        line.lineNumber = ++number;
        std::string reason;
        if (!parseLine(std::string_view(text).substr(begin, end - begin), &line.line, &reason))
            qFatal("bad test line %s: %s", text.substr(begin, end - begin).c_str(), reason.c_str());
        assembler.push(line);
        begin = end + 1;
    }
    // An exchange still open when the text ends is handed on here; the case of a log that ends
    // within the burst depends on it.
    assembler.finish();
    return items;
}

// Copies the exchanges out in their order and drops the lines that stood outside them, so index 1
// is the second exchange however many OPENCOM or CLOCK lines came between.
std::vector<Exchange> exchangesOf(const std::vector<Item> &items)
{
    std::vector<Exchange> out;
    for (const Item &item : items) {
        if (const Exchange *exchange = std::get_if<Exchange>(&item))
            out.push_back(*exchange);
    }
    return out;
}

// "e" an exchange of that kind, "O"/"C"/"W"/"K" OPENCOM, CLOSECOM, READWAIT, CLOCK.
QString itemOrder(const std::vector<Item> &items)
{
    QStringList order;
    // An exchange whose beginning was lost can have no kind that can be told; its name is then
    // empty and it shows as a bare "(cut)".
    for (const Item &item : items) {
        if (const Exchange *exchange = std::get_if<Exchange>(&item))
            order << QString::fromLatin1(kindName(exchange->kind)) + (exchange->cut ? "(cut)" : "");
        else
            order << QString::fromLatin1(wordName(std::get<OutsideLine>(item).line.line.word));
    }
    return order.join(QLatin1Char(' '));
}

// Consecutive numbers, so that a value tells its own position: values(230, 23) runs from 230 to
// 252, still within a byte, and a value put in the wrong place shows at once.
std::vector<int> values(int from, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(from + i);
    return out;
}

// An item as text, every field the readers fill; with its kept lines too when asked.
// An item as text, every field the readers fill; with its kept lines too when asked. Appended
// piece by piece: the sanitizers' run records every allocation, and these are many.
std::string describe(const Item &item, bool withLines = false)
{
    std::string text;
    // to_chars writes no terminator, so the length is taken from the pointer it returns. 24
    // characters hold any 64-bit number with its sign, which needs 20 at most.
    auto number = [&text](long long value) {
        char digits[24];
        text.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
    };
    // A line as file:number, microseconds, word and argument, then its clock as UTC milliseconds
    // and offset, or '-' where it has none. The parsed value is not among them; it is added below
    // for kept lines.
    auto lineText = [&](const LogLine &line) {
        number(line.file);
        text += ':';
        number(static_cast<long long>(line.lineNumber));
        text += ' ';
        number(line.line.micros);
        text.append(" ").append(wordName(line.line.word)).append(" ").append(line.line.argument).append(" ");
        if (line.clock) {
            number(line.clock->utcMillis);
            text += '/';
            number(line.clock->offsetMinutes);
        } else {
            text += '-';
        }
    };
    // Room for a usual item up front, so that the many small appends seldom allocate; a longer
    // text still grows as needed.
    text.reserve(withLines ? 8192 : 512);
    if (const Exchange *exchange = std::get_if<Exchange>(&item)) {
        text.append(kindName(exchange->kind)).append(" ").append(exchange->port).append(" ");
        lineText(exchange->first);
        // The two arrays differ in length, so the loop goes over pointers to their first elements
        // and finds the count by asking which array it is in.
        for (const auto *values : {&exchange->start[0], &exchange->burst[0]}) {
            const std::size_t count = values == &exchange->start[0] ? exchange->start.size() : exchange->burst.size();
            for (std::size_t i = 0; i < count; ++i) {
                text += ' ';
                // An empty place is a value the log never reached and shows as '_'. A read that
                // got no answer is a value of its own, -1, so the two cannot be taken for each
                // other in a comparison.
                if (values[i])
                    number(*values[i]);
                else
                    text += '_';
            }
        }
        // The three counts are widened to one type because a braced list in a loop needs all its
        // elements alike.
        for (long long value : {static_cast<long long>(exchange->missing), static_cast<long long>(exchange->stale),
                                static_cast<long long>(exchange->leftoverStale)}) {
            text += ' ';
            number(value);
        }
        text.append(" ").append(exchange->eventText());
        // Kept lines are left out unless asked for, so that items read with and without their
        // lines can be compared as equal texts.
        if (withLines) {
            for (const LogLine &line : exchange->lines) {
                text += "\n  ";
                lineText(line);
                text += ' ';
                number(line.line.value);
            }
            // The number of lines left out belongs to the text too: two readings that keep the
            // same lines but count the others differently do not compare as equal.
            text += "\n  and ";
            number(static_cast<long long>(exchange->linesLeftOut));
            text += " more";
        }
    } else {
        const OutsideLine &outside = std::get<OutsideLine>(item);
        text.append("outside ").append(outside.port).append(" ");
        lineText(outside.line);
    }
    return text;
}

// Binary mode writes the bytes as given on each platform, with no carriage returns added. The
// stream closes when the function returns, so the text is in the file before a reader opens it.
void writeText(const QString &path, const std::string &text)
{
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << text;
}

} // namespace

class TestLineLog : public QObject {
    Q_OBJECT

private slots:
    void goodLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("word");
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<qint64>("value");
        // The word goes into the table as an int, so that the enum need not be made known to Qt's
        // meta-type system; the check casts back the same way.
        auto row = [](const char *name, const char *text, Word word, qint64 micros, const char *argument, qint64 value) {
            QTest::newRow(name) << QString::fromLatin1(text) << int(word) << micros << QString::fromLatin1(argument)
                                << value;
        };
        // Seconds become whole microseconds: 12.000103 is 12 * 1000000 + 103 = 12000103. The
        // result after the arrow goes to the value and is no part of the argument.
        row("open", "12.000103 OPENCOM COM4:38400,N,8,2 -> 1", Word::OpenCom, 12000103, "COM4:38400,N,8,2", 1);
        // Missing decimals count as zeros on the right, so 3.5 is 3500000 and not 3000005. The
        // escape in the argument stays as it is written; the parser does not turn it back into a
        // space.
        row("open failed, escaped", "3.5 OPENCOM COM\\x204:1 -> 0", Word::OpenCom, 3500000, "COM\\x204:1", 0);
        row("close", "13.000000 CLOSECOM", Word::CloseCom, 13000000, "", 0);
        row("send", "12.000200 SENDBYTE 1", Word::SendByte, 12000200, "1", 1);
        // A sent value may lie outside a byte, since the log keeps what the caller passed as a
        // 16-bit number. A read is held to -1 or a byte.
        row("send negative", "12.000200 SENDBYTE -300", Word::SendByte, 12000200, "-300", -300);
        row("read", "12.200400 READBYTE -> 37", Word::ReadByte, 12200400, "", 37);
        row("read nothing", "12.200400 READBYTE -> -1", Word::ReadByte, 12200400, "", -1);
        row("delay", "12.000300 DELAY 200", Word::Delay, 12000300, "200", 0);
        // A delay's argument stays text and its value is 0, so forms such as -nan and 1e-05 come
        // through just as they were logged.
        row("delay nan", "12.000300 DELAY -nan", Word::Delay, 12000300, "-nan", 0);
        row("delay small", "12.000300 DELAY 1e-05", Word::Delay, 12000300, "1e-05", 0);
        row("timeinit", "12.200500 TIMEINIT", Word::TimeInit, 12200500, "", 0);
        row("stale", "0.000001 STALE 3", Word::Stale, 1, "3", 3);
        // For the four port events the value is the number out of the name, so COM4 gives 4, while
        // the argument keeps the whole name.
        row("lost", "99.1 LOST COM4", Word::Lost, 99100000, "COM4", 4);
        row("back", "99.12 BACK COM255", Word::Back, 99120000, "COM255", 255);
        row("stuck", "7 STUCK COM3", Word::Stuck, 7000000, "COM3", 3);
        row("unstuck", "7 UNSTUCK COM3", Word::Unstuck, 7000000, "COM3", 3);
        row("readwait", "12.000104 READWAIT 100", Word::ReadWait, 12000104, "100", 100);
        row("lines lost", "12.000105 LOSTLINES 37", Word::LostLines, 12000105, "37", 37);
        row("clock", "12.000000 CLOCK 2026-12-19T10:32:00.123+01:00", Word::Clock, 12000000,
            "2026-12-19T10:32:00.123+01:00", 0);
        // The carriage return of a DOS line end is taken off before parsing; left on, it would
        // become part of the argument.
        row("dos line end", "12.000200 SENDBYTE 3\r", Word::SendByte, 12000200, "3", 3);
    }

    void goodLine()
    {
        QFETCH(QString, text);
        Line line;
        std::string reason;
        QFETCH(int, word);
        QFETCH(qint64, micros);
        QFETCH(QString, argument);
        QFETCH(qint64, value);
        // The reason serves as the failure message, so a good line that is refused tells why.
        QVERIFY2(parseLine(text.toStdString(), &line, &reason), reason.c_str());
        QCOMPARE(int(line.word), word);
        QCOMPARE(qint64(line.micros), micros);
        QCOMPARE(QString::fromStdString(line.argument), argument);
        QCOMPARE(qint64(line.value), value);
    }

    void badLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        auto row = [](const char *text, const char *reason) {
            QTest::newRow(text) << QString::fromLatin1(text) << QString::fromLatin1(reason);
        };
        // The first word is taken for the seconds whatever it is, so a line that lacks its time is
        // refused for its seconds and not for its routine.
        row("READBYTE -> 3", "seconds \"READBYTE\" are not a number with at most six decimals");
        row("12.0000001 TIMEINIT", "seconds \"12.0000001\" are not a number with at most six decimals");
        row("12.5", "no routine or event after the seconds");
        row("12.5 READBYT -> 3", "unknown routine or event \"READBYT\"");
        // A known word with more after it: never read past the known word's end.
        row("12.5 READBYTES -> 3", "unknown routine or event \"READBYTES\"");
        row("12.5 TIMEINIT2", "unknown routine or event \"TIMEINIT2\"");
        row("12.5 READBYTE", "READBYTE without a result");
        row("12.5 READBYTE -> ", "READBYTE without a result");
        row("12.5 READBYTE -> 3x", "READBYTE result \"3x\" is not a number");
        // 256 is the first number above a byte; -1 is the one value allowed below zero and means
        // that nothing was read.
        row("12.5 READBYTE -> 256", "READBYTE result 256 is not -1 or a byte");
        row("12.5 SENDBYTE", "SENDBYTE without its argument");
        row("12.5 SENDBYTE 40000", "SENDBYTE value \"40000\" is not a 16-bit number");
        row("12.5 SENDBYTE 1 2", "unexpected \"2\" after SENDBYTE");
        row("12.5 TIMEINIT now", "unexpected \"now\" after TIMEINIT");
        row("12.5 OPENCOM COM4:38400,N,8,2", "OPENCOM without a result");
        row("12.5 STALE 0", "STALE count \"0\" is not a positive number");
        row("12.5 LOST COM0", "LOST port \"COM0\" is not COM1 to COM255");
        row("12.5 BACK /dev/ttyS0", "BACK port \"/dev/ttyS0\" is not COM1 to COM255");
        row("12.5 DELAY soon", "DELAY \"soon\" is not a number of milliseconds");
        row("12.5 READWAIT -5", "READWAIT \"-5\" is not a number of milliseconds");
        row("12.5 LOSTLINES 0", "LOSTLINES count \"0\" is not a positive number");
        row("12.5 LOSTLINE 3", "unknown routine or event \"LOSTLINE\"");
        // The day is checked against its month, not just against 31. The next row takes the
        // century rule: 2100 divides by 100 but not by 400, so it has no 29 February.
        row("12.5 CLOCK 2026-02-30T10:32:00.123+01:00",
            "CLOCK time \"2026-02-30T10:32:00.123+01:00\" is not yyyy-mm-ddThh:mm:ss.mmm+hh:mm");
        row("12.5 CLOCK 2100-02-29T10:32:00.123+01:00",
            "CLOCK time \"2100-02-29T10:32:00.123+01:00\" is not yyyy-mm-ddThh:mm:ss.mmm+hh:mm");
        row("12.5 CLOCK 2026-12-19T10:32:00+01:00",
            "CLOCK time \"2026-12-19T10:32:00+01:00\" is not yyyy-mm-ddThh:mm:ss.mmm+hh:mm");
    }

    void badLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        Line line;
        std::string told;
        // The exact wording is compared, not just the refusal, so a changed message in the parser
        // needs its row changed here too.
        QVERIFY(!parseLine(text.toStdString(), &line, &told));
        QCOMPARE(QString::fromStdString(told), reason);
    }

    void clockTimesRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("utcMillis");
        // This row and the next are one instant written two ways: 10:32 less one hour and 04:02
        // plus five and a half hours are both 09:32 UTC. Their milliseconds are equal, yet each
        // must be written back with its own offset.
        QTest::newRow("winter, +01:00") << "2026-12-19T10:32:00.123+01:00" << qint64(1797672720123);
        QTest::newRow("west of UTC") << "2026-12-19T04:02:00.123-05:30" << qint64(1797672720123);
        QTest::newRow("leap day") << "2028-02-29T00:00:00.000+00:00" << qint64(1835395200000);
        // One millisecond before the epoch. Division that rounds toward zero would put this in the
        // wrong second or day, so the row holds the conversion to rounding down in both
        // directions.
        QTest::newRow("before 1970") << "1969-12-31T23:59:59.999+00:00" << qint64(-1);
    }

    void clockTimesRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(qint64, utcMillis);
        WallClock clock;
        QVERIFY(parseWallClock(text.toStdString(), &clock));
        QCOMPARE(qint64(clock.utcMillis), utcMillis);
        // The instant alone would not give the text back; this holds because the offset is kept
        // beside it.
        QCOMPARE(QString::fromStdString(formatWallClock(clock)), text);
    }

    void readsFilesInOrderAndTellsBadLinesOnce()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath("a.log");
        const QString second = dir.filePath("b.log");
        writeText(first, "1.000000 TIMEINIT\n\nnonsense\n2.000000 SENDBYTE 1\n");
        // The writer was killed in the middle of the last line: it is left out, quietly.
        writeText(second, "3.000000 READBYTE -> 12\n3.000100 READBYTE -> 1");
        std::vector<std::string> told;
        LineReader reader({first.toStdString(), dir.filePath("missing.log").toStdString(), second.toStdString()},
                          [&told](const std::string &file, std::uint64_t line, const std::string &reason) {
                              // The temporary directory has a new name in each run, so just the
                              // part after the last slash is compared.
                              told.push_back(file.substr(file.rfind('/') + 1) + ":" + std::to_string(line) + ": "
                                             + reason);
                          });
        QStringList read;
        SourcedLine line;
        while (reader.next(&line))
            read << QStringLiteral("%1:%2 %3").arg(line.file).arg(line.lineNumber).arg(wordName(line.line.word));
        QCOMPARE(read, QStringList({"0:1 TIMEINIT", "0:4 SENDBYTE", "2:1 READBYTE"}));
        QCOMPARE(told.size(), std::size_t(2));
        // A line of one word is refused for having nothing after it, before that word is looked at
        // as a number. The empty line at 2 is passed over without a word.
        QCOMPARE(QString::fromStdString(told[0]), QStringLiteral("a.log:3: no routine or event after the seconds"));
        QCOMPARE(QString::fromStdString(told[1]), QStringLiteral("missing.log:0: No such file or directory"));
        // The last line would parse well as a read of 1, but without its newline it may be the
        // front part of a read of 12. The missing newline decides, not whether the text parses.
        QCOMPARE(reader.truncatedLines(), std::uint64_t(1));
        QCOMPARE(reader.badLines(), std::uint64_t(1));
    }

    // Read on a thread of its own, the same lines and problems in the same order, across batches.
    void batchedReaderGivesWhatTheReaderGives()
    {
        QTemporaryDir dir;
        // Lines too long (a port's mode of 70,000 bytes at the start, found whole; others of 5,000
        // all over, some across the readers' block ends) are told wherever they fall; one a byte
        // shorter than the limit is carried whole.
        const std::size_t longest = LineReader::kLongestLine;
        // Builds an OPENCOM line of exactly the given length without its newline: the head has 17
        // characters and the ending 5, so bytes - 22 are filled with 'x'.
        auto opening = [](std::size_t bytes) {
            const std::string head = "1.0 OPENCOM COM4:";
            return head + std::string(bytes - head.size() - 5, 'x') + " -> 1";
        };
        std::string text = opening(70000) + "\n";
        // Counts the bad lines as the text is built, starting at one for the 70,000-byte line, so
        // the totals checked below do not rest on a number worked out by hand.
        std::uint64_t bad = 1;
        for (int i = 0; i < 120000; ++i) {
            if (i == 60000) {
                // The pair stands right at the limit: the first is one byte short of it and good,
                // the second reaches it and is bad, so one is added to the count for two lines.
                text += opening(longest - 1) + "\n" + opening(longest) + "\n";
                ++bad;
            }
            // The two steps share no short common period, so the bad lines fall at ever different
            // places in a block. Where both conditions hold, one long line is written and counted
            // once.
            if (i % 4999 == 7 || i % 997 == 500) {
                text += i % 997 == 500 ? opening(5000) + "\n" : std::string("garbage\n");
                ++bad;
            } else {
                // The loop number is written as the decimals and has at most six digits, so the
                // line is good. The times jump back and forth (1.9 and then 1.10), which the
                // readers let pass.
                text += "1." + std::to_string(i) + " READBYTE -> 5\n";
            }
        }
        const QString first = dir.filePath("a.log");
        const QString second = dir.filePath("b.log");
        writeText(first, text);
        // The second of these lines is bad and is the one added to the count below; the third has
        // no newline and counts as truncated instead.
        writeText(second, "2.0 TIMEINIT\n2.1 SENDBYTE x\n2.2 CLOSECOM");
        const std::vector<std::string> files{first.toStdString(), dir.filePath("none").toStdString(), second.toStdString()};
        auto readAll = [&files](auto &reader, std::vector<std::string> &seen) {
            SourcedLine line;
            while (reader.next(&line))
                seen.push_back(std::to_string(line.file) + ":" + std::to_string(line.lineNumber) + " "
                               + std::to_string(line.line.micros) + " " + wordName(line.line.word) + " "
                               + line.line.argument + " " + std::to_string(line.line.value));
        };
        std::vector<std::string> plain;
        std::vector<std::string> batched;
        // Problems go into the same list as the lines, so comparing the lists also checks where
        // among the lines each problem was told. The handler holds a reference, so the list must
        // outlive the reader.
        auto tell = [](std::vector<std::string> &seen) {
            return [&seen](const std::string &file, std::uint64_t line, const std::string &reason) {
                seen.push_back("problem " + file.substr(file.rfind('/') + 1) + ":" + std::to_string(line) + " " + reason);
            };
        };
        LineReader one(files, tell(plain));
        readAll(one, plain);
        BatchedLineReader other(files, tell(batched));
        readAll(other, batched);
        QCOMPARE(batched.size(), plain.size());
        QVERIFY(batched == plain);
        QCOMPARE(QString::fromStdString(batched.front()), QStringLiteral("problem a.log:1 line too long"));
        // The line one byte under the limit has longest - 1 - 22 = longest - 23 fill characters.
        // No other line that long is carried, so one match shows that it came through uncut and
        // that its longer neighbour did not.
        QCOMPARE(std::count_if(batched.begin(), batched.end(),
                               [&](const std::string &seen) { return seen.find(std::string(longest - 23, 'x')) != std::string::npos; }),
                 1L);
        QCOMPARE(other.goodLines(), one.goodLines());
        QCOMPARE(other.badLines(), bad + 1);  // and "SENDBYTE x"
        QCOMPARE(one.badLines(), bad + 1);
        QCOMPARE(other.truncatedLines(), std::uint64_t(1));
        QCOMPARE(other.unreadableFiles(), std::uint64_t(1));
        // Left before its end, it stops its thread.
        BatchedLineReader left(files, tell(batched));
        SourcedLine line;
        // One line is taken and the rest left unread, so the reader is destroyed with most of the
        // file before it. It is declared after the list its handler writes to, and so goes first.
        QVERIFY(left.next(&line));
    }

    // Told once, at its number, by either reader, and the lines after it are read on: a line of
    // 3 MB spans many of the readers' blocks.
    void longLineIsToldOnceAndReadingGoesOn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.log");
        writeText(path, "1.0 TIMEINIT\n1.1 OPENCOM " + std::string(3 << 20, 'x') + " -> 1\n1.2 CLOSECOM\n");
        // The counters are declared inside the loop, so each reader starts from nothing and must
        // tell the line once by itself.
        for (bool batched : {false, true}) {
            int told = 0;
            std::uint64_t toldLine = 0;
            const ProblemHandler onProblem = [&](const std::string &, std::uint64_t line, const std::string &) {
                ++told;
                toldLine = line;
            };
            QStringList read;
            SourcedLine line;
            // A generic lambda, since the two readers are separate types that share just the form
            // of next().
            auto readAll = [&](auto &reader) {
                while (reader.next(&line))
                    read << QStringLiteral("%1 %2").arg(line.lineNumber).arg(wordName(line.line.word));
            };
            if (batched) {
                BatchedLineReader reader({path.toStdString()}, onProblem);
                readAll(reader);
                QCOMPARE(reader.badLines(), std::uint64_t(1));
            } else {
                LineReader reader({path.toStdString()}, onProblem);
                readAll(reader);
                QCOMPARE(reader.badLines(), std::uint64_t(1));
            }
            // The line after the long one keeps its number 3: the reader skips to the long line's
            // real end and does not count the pieces it skipped as lines.
            QCOMPARE(read, QStringList({"1 TIMEINIT", "3 CLOSECOM"}));
            QCOMPARE(told, 1);
            QCOMPARE(toldLine, std::uint64_t(2));
        }
    }

    void startAndCropExchanges()
    {
        LogText log;
        log.open("COM4:38400,N,8,2", 1);
        log.readWait(100);
        log.start(values(230, 23), values(100, 20));
        log.crop(20, values(200, 20));
        const std::vector<Item> items = assemble(log.text());
        // The exchange name for the crop comes from its code, 20 here, which the lines repeat
        // before the burst.
        QCOMPARE(itemOrder(items), QStringLiteral("OPENCOM READWAIT start wheat"));
        const std::vector<Exchange> exchanges = exchangesOf(items);
        const Exchange &start = exchanges[0];
        QCOMPARE(start.port, std::string("COM4"));
        QCOMPARE(start.first.line.word, Word::TimeInit);
        QCOMPARE(start.first.lineNumber, std::uint64_t(3));
        for (int i = 0; i < kStartValueCount; ++i)
            QCOMPARE(start.start[i], std::optional<int>(230 + i));
        for (int i = 0; i < kBurstValueCount; ++i)
            QCOMPARE(start.burst[i], std::optional<int>(100 + i));
        // Four lines open the exchange (TIMEINIT, SENDBYTE, DELAY, SENDBYTE), 23 reads each with
        // their acknowledgement make 46, and the burst command with its 20 reads makes 21: 71
        // lines in all.
        QCOMPARE(start.lines.size(), std::size_t(4 + 46 + 21));
        QCOMPARE(start.missing, 0);
        QVERIFY(!start.cut);
        QCOMPARE(QString::fromStdString(start.eventText()), QString());
        const Exchange &wheat = exchanges[1];
        QCOMPARE(wheat.kind, ExchangeKind::Wheat);
        // A crop exchange has no start samples, so these places stay empty and do not hold -1.
        QVERIFY(!wheat.start[0]);
        QCOMPARE(wheat.burst[19], std::optional<int>(219));
        QCOMPARE(wheat.lastBurstValue(), std::optional<int>(219));
        QVERIFY(!wheat.cut);
    }

    // Stale bytes dropped at an exchange's first command came after the previous one's reads.
    void staleAndLeftovers()
    {
        LogText log;
        log.open("COM4:38400,N,8,2", 1);
        std::vector<int> late = values(230, 23);
        // The sixth read gets no answer. It counts as missing but still fills its place, so the
        // samples after it keep their positions.
        late[5] = -1;
        log.start(late, values(100, 20), {{"READBYTE", 6, "STALE 1"}});
        log.start(values(230, 23), values(100, 20), {{"SENDBYTE", 1, "STALE 2"}, {"SENDBYTE", 10, "STALE 4"}});
        log.crop(10, values(100, 20), {{"SENDBYTE", 1, "STALE 3"}});
        const std::vector<Exchange> exchanges = exchangesOf(assemble(log.text()));
        QCOMPARE(exchanges.size(), std::size_t(3));
        QCOMPARE(exchanges[0].missing, 1);
        QCOMPARE(exchanges[0].start[5], std::optional<int>(-1));
        // One byte was dropped within the first exchange, and two more at the second one's first
        // command, which are credited back to the first. Just those two are its leftovers.
        QCOMPARE(exchanges[0].stale, std::int64_t(1 + 2));
        QCOMPARE(exchanges[0].leftoverStale, std::int64_t(2));
        // The same rule one exchange on: the 4 dropped in the middle stay with the second
        // exchange, the 3 at the crop's first code are added to it, and the crop itself is left
        // with 0.
        QCOMPARE(exchanges[1].stale, std::int64_t(4 + 3));
        QCOMPARE(exchanges[1].leftoverStale, std::int64_t(3));
        QCOMPARE(exchanges[2].stale, std::int64_t(0));
    }

    void cutExchanges_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("burstReached");
        QTest::addColumn<int>("startReached");
        // The two numbers count the values reached in the first exchange alone. Here 13 of the 20
        // burst reads are cut off, which leaves 7, and all 23 start values are there.
        QTest::newRow("log ends within the burst") << "OPENCOM start(cut)" << "cut" << 7 << 23;
        QTest::newRow("port changed within the start values")
            << "OPENCOM start(cut) CLOSECOM OPENCOM READWAIT" << "cut" << 0 << 9;
        QTest::newRow("beginning dropped, start values on") << "start(cut) start" << "cut" << 20 << 9;
        QTest::newRow("beginning dropped, burst only") << "(cut) wheat" << "cut" << 20 << 0;
        QTest::newRow("beginning dropped, crop codes left") << "oats(cut) start" << "cut" << 20 << 0;
        // The reads on both sides of lines lost fit one burst: joined, they would make a whole one.
        QTest::newRow("lines lost within the burst") << "start(cut) LOSTLINES (cut)" << "gap cut" << 5 << 23;
        // After the gap, stale bytes are no leftovers of the exchange before it.
        QTest::newRow("lines lost after a whole exchange") << "start LOSTLINES start" << "" << 20 << 23;
    }

    void cutExchanges()
    {
        QFETCH(QString, order);
        QFETCH(QString, events);
        QFETCH(int, burstReached);
        QFETCH(int, startReached);
        LogText log;
        // The row's name chooses the log to build, so a name changed in the table must be changed
        // here too. A name that matches no branch leaves the log empty and fails at the order
        // check.
        const QByteArray tag = QTest::currentDataTag();
        if (tag == "log ends within the burst") {
            log.open("COM4:38400,N,8,2", 1);
            log.start(values(1, 23), values(50, 20));
            log.dropLast(13);
        } else if (tag == "port changed within the start values") {
            log.open("COM4:38400,N,8,2", 1);
            log.start(values(1, 23), values(50, 20));
            // Takes off the 21 burst lines and 28 more, which are 14 reads with their
            // acknowledgements, so 23 - 14 = 9 start values are left.
            log.dropLast(21 + 28);
            log.close();
            log.open("COM3:38400,N,8,1", 1);
            log.readWait(100);
        } else if (tag == "beginning dropped, start values on") {
            log.start(values(1, 23), values(50, 20));
            // Takes away the four opening lines and the first 14 reads with their
            // acknowledgements. The 9 values left are the last ones, so their positions can be
            // found just by counting back from where the burst begins.
            log.dropFirst(4 + 28);
            log.start(values(1, 23), values(50, 20));
        } else if (tag == "beginning dropped, burst only") {
            log.crop(40, values(50, 20));
            // The 23 crop codes and the burst command go, and with them all that could tell the
            // crop; 20 bare reads remain.
            log.dropFirst(23 + 1);
            log.crop(20, values(50, 20));
        } else if (tag == "beginning dropped, crop codes left") {
            log.crop(40, values(50, 20));
            // Ten of the 23 codes go. The 13 left still name the crop, but are too few for a whole
            // exchange, so it is oats and cut.
            log.dropFirst(10);
            log.start(values(1, 23), values(50, 20));
        } else if (tag == "lines lost within the burst") {
            log.start(values(1, 23), values(50, 20));
            log.dropLast(15);
            log.raw("LOSTLINES 64");
            log.start(values(1, 23), values(50, 20));
            // The first start has 71 - 15 = 56 lines left and LOSTLINES is one more, so the second
            // start begins at index 57. From there its 4 opening lines, 46 start lines, burst
            // command and first 3 reads go.
            log.dropRange(56 + 1, 4 + 46 + 1 + 3); // the second start's burst goes on at b4
        } else if (tag == "lines lost after a whole exchange") {
            log.start(values(1, 23), values(50, 20));
            log.raw("LOSTLINES 1");
            log.start(values(1, 23), values(50, 20), {{"TIMEINIT", 1, "STALE 2"}});
        }
        const std::vector<Item> items = assemble(log.text());
        QCOMPARE(itemOrder(items), order);
        const Exchange cut = exchangesOf(items).front();
        QCOMPARE(QString::fromStdString(cut.eventText()), events);
        // Matters most for the row with lines lost after a whole exchange: its STALE 2 comes at
        // the next exchange's first command, but the gap between forbids crediting it back.
        QCOMPARE(cut.leftoverStale, std::int64_t(0));
        int burst = 0;
        for (const std::optional<int> &value : cut.burst)
            burst += value.has_value();
        int start = 0;
        for (const std::optional<int> &value : cut.start)
            start += value.has_value();
        QCOMPARE(burst, burstReached);
        QCOMPARE(start, startReached);
        // What was reached sits at its own position.
        for (int i = 0; i < kBurstValueCount; ++i) {
            // The logs were built with burst values from 50 and start values from 1, so a value
            // that slid to another place, as when counted from the wrong end, does not match its
            // index.
            if (cut.burst[i])
                QCOMPARE(*cut.burst[i], 50 + i);
        }
        for (int i = 0; i < kStartValueCount; ++i) {
            if (cut.start[i])
                QCOMPARE(*cut.start[i], 1 + i);
        }
    }

    // A line that cannot be read is a read of unknown place: the exchange it falls in shows its
    // values up to there, and is cut; the rest of it is never moved up a place, in a burst as in
    // the start values, and the exchange after it is whole. The same through either reader:
    // whole exchanges taken at once, and line by line.
    void unreadableLineCutsItsExchange_data()
    {
        QTest::addColumn<bool>("crop");
        QTest::addColumn<int>("at");          // the unreadable line's place in the exchange, from 0
        QTest::addColumn<QByteArray>("text"); // what stands there instead of the read
        QTest::addColumn<int>("startReached");
        QTest::addColumn<int>("burstReached");
        // A start exchange: 4 calls, 23 reads each with its acknowledgement, the burst command
        // and 20 reads; b5 is its line 4 + 46 + 1 + 4. A crop: 23 codes, the command, 20 reads.
        const int b5 = 4 + 46 + 1 + 4;
        QTest::newRow("burst read not a number") << false << b5 << QByteArray("10.005500 READBYTE -> zz") << 23 << 4;
        QTest::newRow("burst read of 10 MB") << false << b5 << "10.005500 READBYTE -> " + QByteArray(10 << 20, '7') << 23 << 4;
        QTest::newRow("burst read cut short") << false << b5 << QByteArray("10.005500 READBY") << 23 << 4;
        QTest::newRow("burst's last read") << false << b5 + 15 << QByteArray("10.007000 READBYTE -> ") << 23 << 19;
        QTest::newRow("start read not a number") << false << 4 + 2 * 5 << QByteArray("10.001400 READBYTE -> zz") << 5 << 0;
        QTest::newRow("crop's burst read") << true << 23 + 1 + 8 << QByteArray("10.003200 READBYTE -> 1x") << 0 << 8;
    }

    void unreadableLineCutsItsExchange()
    {
        QFETCH(bool, crop);
        QFETCH(int, at);
        QFETCH(QByteArray, text);
        QFETCH(int, startReached);
        QFETCH(int, burstReached);
        LogText log;
        log.clock("2026-12-19T10:32:00.000+01:00");
        log.open("COM4:38400,N,8,2", 1);
        const std::size_t before = log.lineCount();
        if (crop)
            log.crop(20, values(24, 20));
        else
            log.start(values(1, 23), values(24, 20));
        log.start(values(101, 23), values(124, 20));
        log.replaceLine(before + std::size_t(at), text.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath("burst.log");
        writeText(path, log.text());

        std::vector<std::string> told;
        const ProblemHandler tell = [&told](const std::string &, std::uint64_t line, const std::string &reason) {
            told.push_back(std::to_string(line) + ": " + reason);
        };
        std::vector<Item> whole;
        readExchanges({path.toStdString()}, [&whole](Item &&item) { whole.push_back(std::move(item)); }, tell);
        std::vector<Item> oneByOne;
        LineReader reader({path.toStdString()}, tell);
        ExchangeAssembler assembler([&oneByOne](Item &&item) { oneByOne.push_back(std::move(item)); });
        while (assembler.pushNext(reader)) {
        }
        assembler.finish();
        QCOMPARE(told.size(), std::size_t(2));
        QCOMPARE(told[0], told[1]);
        QVERIFY2(told[0].rfind(std::to_string(before + std::size_t(at) + 1) + ": ", 0) == 0, told[0].c_str());
        QCOMPARE(whole.size(), oneByOne.size());
        for (std::size_t i = 0; i < whole.size(); ++i)
            QCOMPARE(QString::fromStdString(describe(whole[i])), QString::fromStdString(describe(oneByOne[i])));

        const std::vector<Exchange> exchanges = exchangesOf(whole);
        QVERIFY(exchanges.size() >= 2);
        // The exchange the line fell in: its values up to that place, nothing after it, cut.
        const Exchange &cut = exchanges.front();
        QCOMPARE(cut.kind, crop ? ExchangeKind::Wheat : ExchangeKind::Start);
        QVERIFY(cut.cut);
        QCOMPARE(QString::fromStdString(cut.eventText()), QStringLiteral("cut"));
        for (int i = 0; i < kStartValueCount; ++i)
            QCOMPARE(cut.start[i], i < startReached ? std::optional<int>(1 + i) : std::nullopt);
        for (int i = 0; i < kBurstValueCount; ++i)
            QCOMPARE(cut.burst[i], i < burstReached ? std::optional<int>(24 + i) : std::nullopt);
        // What was read after it, if anything, sits at its own place, never one up.
        for (std::size_t e = 1; e + 1 < exchanges.size(); ++e) {
            QVERIFY(exchanges[e].cut);
            for (int i = 0; i < kStartValueCount; ++i) {
                if (exchanges[e].start[i])
                    QCOMPARE(*exchanges[e].start[i], 1 + i);
            }
            for (int i = 0; i < kBurstValueCount; ++i) {
                if (exchanges[e].burst[i])
                    QCOMPARE(*exchanges[e].burst[i], 24 + i);
            }
        }
        // The exchange after it is whole.
        const Exchange &next = exchanges.back();
        QVERIFY(!next.cut);
        QCOMPARE(next.start[0], std::optional<int>(101));
        QCOMPARE(next.burst[19], std::optional<int>(143));
    }

    // An exchange goes on from one file into the next only where that is the next part of the
    // same run: the record's next part of the same start and pid. Another run's file, a gap in
    // the parts, or a trace begins anew: the exchange is cut where its file ends, the other
    // file's first lines are a piece placed where they fit, and no port or clock comes over.
    void exchangeGoesOnOnlyWhereItsRunGoesOn_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("the run's next part") << "record-20261219T093200Z-4242-001.log"
                                             << "record-20261219T093200Z-4242-002.log" << true;
        QTest::newRow("in another folder") << "a/record-20261219T093200Z-4242-007.log"
                                           << "b/record-20261219T093200Z-4242-008.log" << true;
        QTest::newRow("another pid's") << "record-20261219T093200Z-4242-001.log"
                                       << "record-20261219T093200Z-4243-002.log" << false;
        QTest::newRow("another start's") << "record-20261219T093200Z-4242-001.log"
                                         << "record-20261219T093201Z-4242-002.log" << false;
        QTest::newRow("a part left out") << "record-20261219T093200Z-4242-001.log"
                                         << "record-20261219T093200Z-4242-003.log" << false;
        QTest::newRow("traces") << "a.log" << "b.log" << false;
    }

    void exchangeGoesOnOnlyWhereItsRunGoesOn()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, secondName);
        QFETCH(bool, goesOn);
        QCOMPARE(continuesRun(firstName.toStdString(), secondName.toStdString()), goesOn);
        QVERIFY(!continuesRun(secondName.toStdString(), firstName.toStdString()));
        QVERIFY(!continuesRun("record-20261219T093200Z-4242-001.log", "record-20261219T093200Z-4242-002.log~"));
        QVERIFY(!continuesRun("record-20261219T093200Z-4242-000.log", "record-20261219T093200Z-4242-001.log"));
        LogText log;
        log.clock("2026-12-19T10:32:00.000+01:00");
        log.open("COM4:38400,N,8,2", 1);
        log.start(values(1, 23), values(24, 20));
        log.start(values(101, 23), values(124, 20));
        const std::string text = log.text();
        // The file ends after b10 of the second start, where a full part ends.
        const std::size_t split = text.find('\n', text.find("READBYTE -> 133")) + 1;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
        const QString first = dir.filePath(firstName);
        const QString second = dir.filePath(secondName);
        writeText(first, text.substr(0, split));
        writeText(second, "10.000000 CLOCK 2026-12-19T10:32:05.000+01:00\n" + text.substr(split));
        const std::vector<std::string> files{first.toStdString(), second.toStdString()};
        AssemblerOptions named;
        named.files = files;
        std::vector<Item> oneByOne;
        LineReader reader(files);
        ExchangeAssembler assembler([&oneByOne](Item &&item) { oneByOne.push_back(std::move(item)); }, named);
        while (assembler.pushNext(reader)) {
        }
        assembler.finish();
        std::vector<Item> whole;
        readExchanges(files, [&whole](Item &&item) { whole.push_back(std::move(item)); });
        for (const std::vector<Item> *items : {&oneByOne, &whole}) {
            const std::vector<Exchange> exchanges = exchangesOf(*items);
            QCOMPARE(exchanges.size(), std::size_t(goesOn ? 2 : 3));
            QVERIFY(!exchanges[0].cut);
            const Exchange &second = exchanges[1];
            QCOMPARE(second.start[0], std::optional<int>(101));
            QCOMPARE(second.burst[9], std::optional<int>(133));
            QCOMPARE(second.port, std::string("COM4"));
            if (goesOn) {
                QVERIFY(!second.cut);
                QCOMPARE(second.burst[19], std::optional<int>(143));
                continue;
            }
            QVERIFY(second.cut);
            QVERIFY(!second.burst[10]);
            // The other file's reads, at their own places and of no port: a piece of its own.
            const Exchange &piece = exchanges[2];
            QVERIFY(piece.cut);
            QCOMPARE(piece.kind, ExchangeKind::Unknown);
            QCOMPARE(piece.port, std::string());
            QCOMPARE(piece.first.file, std::uint32_t(1));
            QVERIFY(!piece.burst[9]);
            for (int i = 10; i < kBurstValueCount; ++i)
                QCOMPARE(piece.burst[i], std::optional<int>(124 + i));
            QVERIFY(piece.first.clock);
            QCOMPARE(QString::fromStdString(formatWallClock(*piece.first.clock)).left(19), QStringLiteral("2026-12-19T10:32:05"));
        }
        QCOMPARE(whole.size(), oneByOne.size());
        for (std::size_t i = 0; i < whole.size(); ++i)
            QCOMPARE(QString::fromStdString(describe(whole[i])), QString::fromStdString(describe(oneByOne[i])));
    }

    // Two programs recording into one folder, one of them started again after the other had
    // ended: each run's parts read as one sequence, whatever order the files come in; the items
    // of the two runs that overlap in time in the order of their clock times, each run's own in
    // its order, and no exchange of one with another's values; the run that overlaps neither
    // after them, as its file comes, though its clock (set back) says it came first.
    void runsReadAsSequencesInClockTimeOrder()
    {
        // A run's log: a CLOCK line, its port opened, an exchange a second from its start.
        auto runLog = [](const std::string &clock, int first, int exchanges) {
            LogText log;
            log.clock(clock);
            log.open("COM4:38400,N,8,2", 1);
            for (int n = 0; n < exchanges; ++n) {
                log.start(values(first, 23), values(first + 23, 20));
                log.advance(1000000 - 71 * 100);
            }
            return log.text();
        };
        const std::string a = runLog("2026-12-19T10:32:00.000+01:00", 1, 6);
        const std::string b = runLog("2026-12-19T10:32:02.500+01:00", 101, 3);
        const std::string c = runLog("2026-12-19T10:00:00.000+01:00", 201, 2);
        // A's second part begins within its fourth exchange's burst, dated again at its first line.
        const std::size_t split = a.find('\n', a.find("READBYTE -> 33", a.find("13.00"))) + 1;
        const double splitSeconds = std::stod(a.substr(split, a.find(' ', split) - split));
        char clock[80];
        std::snprintf(clock, sizeof clock, "%.6f CLOCK 2026-12-19T10:32:%06.3f+01:00\n", splitSeconds, splitSeconds - 10);
        QTemporaryDir dir;
        const QString a1 = dir.filePath("record-20261219T093200Z-100-001.log");
        const QString a2 = dir.filePath("record-20261219T093200Z-100-002.log");
        const QString b1 = dir.filePath("record-20261219T093202Z-200-001.log");
        const QString c1 = dir.filePath("record-20261219T090000Z-300-001.log");
        writeText(a1, a.substr(0, split));
        writeText(a2, clock + a.substr(split));
        writeText(b1, b);
        writeText(c1, c);
        // As a folder lists them by when each was last written, and the parts named out of order.
        for (const std::vector<QString> &named : {std::vector<QString>{a1, b1, a2, c1}, std::vector<QString>{b1, a2, a1, c1}}) {
            std::vector<std::string> files;
            for (const QString &name : named)
                files.push_back(name.toStdString());
            std::vector<Exchange> read;
            readExchanges(files, [&read](Item &&item) {
                if (Exchange *exchange = std::get_if<Exchange>(&item))
                    read.push_back(std::move(*exchange));
            });
            QStringList order;
            for (const Exchange &exchange : read) {
                QVERIFY(!exchange.cut);
                QVERIFY(exchange.start[0] && exchange.burst[19]);
                const int family = *exchange.start[0];
                for (int i = 0; i < kStartValueCount; ++i)
                    QCOMPARE(exchange.start[i], std::optional<int>(family + i));
                for (int i = 0; i < kBurstValueCount; ++i)
                    QCOMPARE(exchange.burst[i], std::optional<int>(family + 23 + i));
                // Its sequence and its file, an index into the files as named.
                const QString file = named[exchange.first.file];
                QCOMPARE(exchange.sequence, std::uint32_t(family == 1 ? 0 : family == 101 ? 1 : 2));
                QVERIFY2(file.contains(family == 1 ? "-100-" : family == 101 ? "-200-" : "-300-"), qPrintable(file));
                order << (family == 1 ? "a" : family == 101 ? "b" : "c");
            }
            QCOMPARE(order.join(QString()), QStringLiteral("aaabababacc"));
        }
    }

    void lostAndBackWithTheirCalls()
    {
        LogText log;
        log.clock("2026-12-19T10:32:00.123+01:00");
        log.open("COM4:38400,N,8,2", 1);
        std::vector<int> start = values(1, 23);
        // The device answers the first 12 start reads and then no more, so indexes 12 to 22 hold
        // -1, which is 11 values, and the whole burst is -1 too.
        for (int i = 12; i < 23; ++i)
            start[i] = -1;
        std::vector<int> burst(20, -1);
        log.start(start, burst, {{"READBYTE", 12, "LOST COM4"}});
        log.advance(5000000);
        log.clock("2026-12-19T10:32:05.323+01:00");
        log.start(values(1, 23), values(50, 20), {{"TIMEINIT", 1, "BACK COM4"}});
        const std::vector<Item> items = assemble(log.text());
        // LOST and BACK are no items of their own: they fell within an exchange's calls and show
        // in its event text instead.
        QCOMPARE(itemOrder(items), QStringLiteral("CLOCK OPENCOM start CLOCK start"));
        const std::vector<Exchange> exchanges = exchangesOf(items);
        QCOMPARE(QString::fromStdString(exchanges[0].eventText()), QStringLiteral("lost"));
        // An exchange whose answers stopped is not cut: all its calls were logged, so it is whole,
        // with 31 values missing.
        QCOMPARE(exchanges[0].missing, 11 + 20);
        QCOMPARE(QString::fromStdString(exchanges[1].eventText()), QStringLiteral("back"));
        // Checked before the two clocks are dereferenced below. Each exchange's first line bears,
        // to the millisecond, the time of the CLOCK line before it.
        QVERIFY(exchanges[0].first.clock && exchanges[1].first.clock);
        QCOMPARE(QString::fromStdString(formatWallClock(*exchanges[0].first.clock)),
                 QStringLiteral("2026-12-19T10:32:00.123+01:00"));
        QCOMPARE(QString::fromStdString(formatWallClock(*exchanges[1].first.clock)),
                 QStringLiteral("2026-12-19T10:32:05.323+01:00"));
    }

    void timeBounds_data()
    {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<int>("against");
        // A line at 100.5 s of the log, 10:32:00.500 at +01:00.
        QTest::newRow("seconds before") << "100" << qint64(100500000) << 1;
        // The last column is the sign of line against bound: 1 when the line is later, 0 when they
        // are equal, -1 when it is earlier.
        QTest::newRow("seconds at") << "100.5" << qint64(100500000) << 0;
        // A bound without an offset is held against the line's own local time, 10:32:00.500, and
        // so does not depend on the time zone of the machine that runs the test.
        QTest::newRow("local time after") << "2026-12-19T10:32:01" << qint64(100500000) << -1;
        // A bound given to the minute means that minute's first instant, 10:32:00.000, so the line
        // half a second later is after it.
        QTest::newRow("local minute") << "2026-12-19 10:32" << qint64(100500000) << 1;
        QTest::newRow("with offset") << "2026-12-19T09:32:00.500Z" << qint64(100500000) << 0;
        QTest::newRow("other offset") << "2026-12-19T11:32:00.501+02:00" << qint64(100500000) << -1;
        // A bare day stands for its midnight, which is still to come for a line on the 19th.
        QTest::newRow("day") << "2026-12-20" << qint64(100500000) << -1;
    }

    void timeBounds()
    {
        QFETCH(QString, bound);
        QFETCH(qint64, micros);
        QFETCH(int, against);
        std::string reason;
        const std::optional<TimeBound> parsed = parseTimeBound(bound.toStdString(), &reason);
        QVERIFY2(parsed, reason.c_str());
        WallClock clock;
        QVERIFY(parseWallClock("2026-12-19T10:32:00.500+01:00", &clock));
        QCOMPARE(compareWithBound(micros, clock, *parsed), std::optional<int>(against));
        // A bound given as clock time cannot be held against a line that has no clock, and the
        // answer is then empty, not a guess from the seconds.
        if (parsed->kind == TimeBound::Kind::Clock)
            QVERIFY(!compareWithBound(micros, std::nullopt, *parsed));
    }

    // Every input the fuzz target keeps, read as a file: told problems, no harm.
    void fuzzInputsReadWithoutHarm()
    {
        const std::vector<std::string> inputs = fuzzInputs();
        for (const std::string &path : inputs) {
            std::size_t items = 0;
            readExchanges({path}, [&items](Item &&) { ++items; },
                          [](const std::string &, std::uint64_t, const std::string &) {});
            // An input added to either directory must therefore give at least one item, however
            // broken it is otherwise.
            QVERIFY(items > 0);
        }
        // Without this, a wrong directory would give an empty list and the loop would pass with
        // nothing read.
        QVERIFY(!inputs.empty());
    }

    void exchangesWithoutTheirLinesAreTheSame()
    {
        // What the table reads (no line kept) against what the replay reads, item by item.
        const std::vector<std::string> inputs = fuzzInputs();
        for (const std::string &path : inputs) {
            std::vector<std::string> withLines;
            std::vector<std::string> without;
            std::size_t linesKept = 0;
            const auto quiet = [](const std::string &, std::uint64_t, const std::string &) {};
            readExchanges({path}, [&](Item &&item) {
                if (const Exchange *exchange = std::get_if<Exchange>(&item))
                    linesKept += exchange->lines.size();
                withLines.push_back(describe(item));
            }, quiet);
            AssemblerOptions noLines;
            noLines.keepLines = false;
            readExchanges({path}, [&](Item &&item) {
                // A failed check leaves just this lambda, before the item is recorded, so the
                // sizes compared below differ as well.
                if (const Exchange *exchange = std::get_if<Exchange>(&item))
                    QVERIFY(exchange->lines.empty());
                without.push_back(describe(item));
            }, quiet, noLines);
            // Shows that the first reading really did keep lines; otherwise the two readings would
            // be alike for the wrong reason.
            QVERIFY(linesKept > 0);
            QCOMPARE(without.size(), withLines.size());
            for (std::size_t i = 0; i < without.size(); ++i)
                QCOMPARE(QString::fromStdString(without[i]), QString::fromStdString(withLines[i]));
        }
        QVERIFY(!inputs.empty());
    }

    // Whole plain exchanges are taken at once from the reader's parsing threads: the items, their
    // kept lines and the problems told among them are those of the lines pushed one by one, in
    // every way of keeping lines, over the batches' ends and around everything that makes an
    // exchange other than plain: lines that cannot be read within an exchange's burst or start
    // values, a file that goes on from the one before as its run's next part, and one that does
    // not (another run's, a trace). Read as a reading reads the files (each run's parts as one
    // sequence), and all of them through one assembler that is told their names.
    void exchangesTakenWholeAreThoseOfTheirLines()
    {
        QTemporaryDir dir;
        std::string text;
        long long micros = 1000000;
        auto line = [&](const std::string &rest) {
            text += std::to_string(micros / 1000000) + "." + std::to_string(1000000 + micros % 1000000).substr(1) + " "
                    + rest + "\n";
            micros += 137;
        };
        // An unreadable line in place of one read of the burst, at position badAt.
        auto burst = [&](int n, int badAt = 0, const std::string &bad = "") {
            line("SENDBYTE 3");
            for (int i = 1; i <= 20; ++i) {
                if (i == badAt)
                    text += bad;
                else
                    line("READBYTE -> " + std::to_string((n + i) % 256));
            }
        };
        auto start = [&](int n, int oddAt, const std::string &odd, const char *pause = "200", int badAt = 0,
                         const std::string &bad = "") {
            line("TIMEINIT");
            if (oddAt == -2)  // before the exchange before is handed on
                text += odd;
            line("SENDBYTE 1");
            line(std::string("DELAY ") + pause);
            line("SENDBYTE 1");
            for (int i = 0; i < 23; ++i) {
                line("READBYTE -> " + std::to_string(i == 4 && n % 3 == 0 ? -1 : (n + i) % 256));
                if (i == oddAt)
                    text += odd;
                line("SENDBYTE 0");
            }
            burst(n, badAt, bad);
        };
        auto crop = [&](int code, int codes, int badAt = 0, const std::string &bad = "") {
            for (int i = 0; i < codes; ++i)
                line("SENDBYTE " + std::to_string(code));
            burst(code, badAt, bad);
        };
        line("CLOCK 2026-12-19T10:32:00.000+01:00");
        line("OPENCOM COM4:38400,N,8,2 -> 1");
        for (int n = 0; n < 1600; ++n) {
            const std::string stamp = std::to_string(micros / 1000000) + ".000000 ";
            switch (n % 17) {
            case 3: start(n, 7, stamp + "STALE 1\n"); break;            // an event inside
            case 5: start(n, 9, stamp + "CLOCK 2026-12-19T10:33:00.000+01:00\n"); break;
            case 6: start(n, n % 2 ? 11 : -2, "garbage\n"); break;       // a problem inside
            case 8: crop(10 * (1 + n % 5), 23); line("STALE 2"); break;  // leftovers after it
            case 9: crop(20, 30); break;                                 // more codes than a crop has
            case 10: crop(30, 22); break;                                // fewer
            case 11: start(n, 12, "\n"); break;                          // an empty line inside
            case 12: start(n, 2, stamp + "LOSTLINES 4\n"); break;
            case 13: line(n % 2 ? "OPENCOM COM3:38400,N,8,2 -> 1" : "CLOSECOM"); start(n, -1, ""); break;
            case 14: crop(40, 23); line("SENDBYTE 40"); crop(40, 23); break;  // a crop that goes on
            case 15: start(n, -1, "", "200.000000000000000001"); break;        // a call kept whole
            case 16: start(n, -1, "", "200", 1 + n % 20, stamp + "READBYTE -> zz\n"); break;  // a read unreadable
            case 7: crop(50, 23, 1 + n % 20, stamp + "READBYTE -> " + std::string(5000, '1') + "\n"); break;
            case 1: start(n, -1, "", "200", 1 + n % 20, stamp + "READBY\n"); break;  // a line cut short
            case 2: start(n, 4, stamp + "READBYTE -> 1.5\n"); break;   // in the start values, besides
            default: start(n, -1, ""); break;
            }
        }
        // A run's first part, and its next part, which goes on in the middle of an exchange: its
        // burst's first reads in one file, the rest in the other.
        auto lineWith = [&text](const char *word, std::size_t after) { return text.rfind('\n', text.find(word, after)) + 1; };
        const std::size_t split = lineWith("SENDBYTE 3", text.size() / 2) + 60;
        const std::size_t partEnd = text.find('\n', split) + 1;
        const QString first = dir.filePath("record-20261219T093200Z-4242-001.log");
        writeText(first, text.substr(0, partEnd));
        const QString second = dir.filePath("record-20261219T093200Z-4242-002.log");
        writeText(second, text.substr(partEnd));
        QVERIFY(text.size() > 2 * (1 << 20));  // more than two of the reader's blocks
        // The same first part, and the same next part as another run's: no exchange goes on into it.
        const QString otherRun = dir.filePath("record-20261219T093200Z-4243-002.log");
        writeText(otherRun, text.substr(partEnd));
        // A part whose last line was cut short by its writer: the exchange does not go on into
        // the next part either.
        const QString cutShort = dir.filePath("record-20261219T093200Z-4244-001.log");
        writeText(cutShort, text.substr(0, partEnd) + text.substr(partEnd, 9));
        const QString afterCutShort = dir.filePath("record-20261219T093200Z-4244-002.log");
        writeText(afterCutShort, text.substr(partEnd + 9));
        // A trace that opens with an exchange and has no CLOCK line: no clock from the file before.
        text.clear();
        for (int n = 0; n < 3; ++n)
            start(n, -1, "");
        const QString third = dir.filePath("c.log");
        writeText(third, text);

        std::vector<std::vector<std::string>> files{{first.toStdString(), second.toStdString(), third.toStdString()},
                                                    {first.toStdString(), otherRun.toStdString()},
                                                    {cutShort.toStdString(), afterCutShort.toStdString()}};
        for (const std::string &input : fuzzInputs())
            files.push_back({input});
        AssemblerOptions noLines;
        noLines.keepLines = false;
        AssemblerOptions firstAndLast;
        firstAndLast.keepEveryCall = false;
        for (const AssemblerOptions &options : {AssemblerOptions{}, noLines, firstAndLast}) {
            for (const std::vector<std::string> &input : files) {
                std::vector<std::string> whole;
                std::vector<std::string> oneByOne;
                auto into = [](std::vector<std::string> &seen) {
                    return std::make_pair(
                        [&seen](Item &&item) { seen.push_back(describe(item, true)); },
                        [&seen](const std::string &file, std::uint64_t line, const std::string &reason) {
                            seen.push_back("problem " + file + ":" + std::to_string(line) + " " + reason);
                        });
                };
                const auto [wholeItem, wholeProblem] = into(whole);
                readExchanges(input, wholeItem, wholeProblem, options);
                const auto [lineItem, lineProblem] = into(oneByOne);
                LineReader reader(input, lineProblem);
                AssemblerOptions named = options;
                named.files = input;
                ExchangeAssembler assembler(lineItem, named);
                while (assembler.pushNext(reader)) {
                }
                assembler.finish();
                QCOMPARE(whole.size(), oneByOne.size());
                for (std::size_t i = 0; i < whole.size(); ++i)
                    QCOMPARE(QString::fromStdString(whole[i]), QString::fromStdString(oneByOne[i]));

            }
        }
    }

    void badTimeBounds()
    {
        // In turn: nothing, no number, a point without decimals, seven decimals, a month and an
        // hour out of range, and an offset that is not written in full.
        for (const char *text : {"", "soon", "1.", "1.1234567", "2026-13-01", "2026-12-19T25:00", "2026-12-19T10:32+1"}) {
            std::string reason;
            QVERIFY2(!parseTimeBound(text, &reason), text);
            QVERIFY(!reason.empty());
        }
    }
};

// Runs the tests without an application object, which is enough because none of them needs an
// event loop.
QTEST_APPLESS_MAIN(TestLineLog)
#include "test_linelog.moc"
