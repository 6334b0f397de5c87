#pragma once

// Reads line logs one line at a time, file after file, in flat memory: a large buffer per
// reader, never a whole file, so a record of any size reads in a few megabytes.

#include "Line.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace linelog {

// A parsed line and where it was read.
struct SourcedLine {
    Line line;
    std::uint32_t file = 0;         // index into LineReader::fileName
    std::uint64_t lineNumber = 0;   // from 1
};

// The same, its argument a view into the reader's buffer: valid until the reader's next call.
struct SourcedLineView {
    LineView line;
    std::uint32_t file = 0;
    std::uint64_t lineNumber = 0;
};

// The view's line, its argument copied, with where it was read (out's storage reused).
void copySourcedLine(const SourcedLineView &view, SourcedLine *out);

// Told once per bad line ("file:line: reason": lineNumber from 1) or once per file that cannot
// be read (lineNumber 0, e.g. "no such file"). The reader goes on after it.
using ProblemHandler = std::function<void(const std::string &file, std::uint64_t lineNumber, const std::string &reason)>;

// "file:line: reason" (or "file: reason") on standard error, as the commands tell it.
void tellProblemOnStderr(const std::string &file, std::uint64_t lineNumber, const std::string &reason);

class LineReader {
public:
    // Every line of this many bytes or more is bad ("line too long"), wherever it falls in the
    // reader's buffer; the library writes far shorter ones.
    static constexpr std::size_t kLongestLine = 4096;
    // What standard input ("-") is named in messages.
    static constexpr const char *kStandardInputName = "(standard input)";

    // files are read in the order given; "-" is standard input, named "(standard input)" in
    // messages. No file is opened before next() reaches it.
    explicit LineReader(std::vector<std::string> files, ProblemHandler onProblem = tellProblemOnStderr);
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next well-formed line of the files; false once every file is read. Bad lines are told
    // and skipped. The last line of a file without a line end (a writer killed mid-line) is left
    // out quietly: it may be cut short, and a cut number would be a wrong value. An empty line
    // counts for nothing.
    bool next(SourcedLine *out);
    // The same line with no copy of its argument, for a reader that keeps no line.
    bool next(SourcedLineView *out);
    // The next line's text, not yet parsed (without its line end), and where it was read: what
    // next() parses, for a reader that parses elsewhere. Valid until the next call. Long lines
    // and unreadable files are told here as by next(); a line that does not parse is not, and
    // is counted by neither goodLines() nor badLines().
    bool nextText(std::string_view *text, std::uint32_t *file, std::uint64_t *lineNumber);

    // The name of file index i as given (standard input as "(standard input)").
    const std::string &fileName(std::uint32_t index) const { return m_names.at(index); }
    std::size_t fileCount() const { return m_names.size(); }

    // Figures of the reading so far.
    std::uint64_t goodLines() const { return m_goodLines; }
    std::uint64_t badLines() const { return m_badLines; }
    std::uint64_t truncatedLines() const { return m_truncatedLines; }
    // Files that could not be opened or read to their end (each told).
    std::uint64_t unreadableFiles() const { return m_unreadableFiles; }
    // The places passed so far where the log could not be read: bad lines, files or their rest
    // that could not be read (told), and last lines cut short (not told). Counted where the
    // reading passes them: when it grows in a call of next(), such a place came before the
    // line that call gives (ExchangeAssembler::pushNext cuts the exchange there).
    std::uint64_t unreadPlaces() const { return m_badLines + m_unreadableFiles + m_truncatedLines; }

private:
    bool openNext();
    bool fill();
    void closeCurrent();

    std::vector<std::string> m_names;
    ProblemHandler m_onProblem;
    std::uint32_t m_current = 0;
    bool m_started = false;
    std::FILE *m_file = nullptr;
    bool m_ownsFile = false;
    bool m_eof = false;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_begin = 0;   // first unread byte
    std::size_t m_end = 0;     // one past the last byte read
    bool m_skippingLongLine = false;
    std::uint64_t m_lineNumber = 0;
    std::uint64_t m_goodLines = 0;
    std::uint64_t m_badLines = 0;
    std::uint64_t m_truncatedLines = 0;
    std::uint64_t m_unreadableFiles = 0;
    std::string m_reason;
};

} // namespace linelog
