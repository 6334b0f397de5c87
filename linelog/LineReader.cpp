/*
 * Hands out the lines of several files one at a time through a single buffer. next() takes raw
 * text from nextText(), parses it, and counts and reports what does not parse; nextText() finds
 * line ends in the unread bytes between m_begin and m_end, calls fill() when there are none and
 * openNext() when a file is used up. Text handed out points into that buffer, and the next call
 * may move or overwrite it.
 */
#include "LineReader.h"

#include "CommonLine.h"
#include "SystemReading.h"

#include <cerrno>
#include <cstring>

namespace linelog {

namespace {

// Large reads straight into the reader's own buffer: the cost per line is the search for its
// end and the parse, not the reading. Small enough that the lines are still in the processor's
// cache when they are parsed.
constexpr std::size_t kBufferSize = 1 << 17;

} // namespace

void tellProblemOnStderr(const std::string &file, std::uint64_t lineNumber, const std::string &reason)
{
    if (lineNumber == 0)
        std::fprintf(stderr, "%s: %s\n", file.c_str(), reason.c_str());
    else
        std::fprintf(stderr, "%s:%llu: %s\n", file.c_str(), static_cast<unsigned long long>(lineNumber),
                     reason.c_str());
}

LineReader::LineReader(std::vector<std::string> files, ProblemHandler onProblem)
    : m_names(std::move(files)), m_onProblem(std::move(onProblem)),
      m_buffer(new char[kBufferSize + kLongestLine])
{
    for (std::string &name : m_names) {
        if (name == "-")
            name = kStandardInputName;
    }
    if (!m_onProblem)
        m_onProblem = [](const std::string &, std::uint64_t, const std::string &) {};
}

LineReader::~LineReader()
{
    closeCurrent();
}

void LineReader::closeCurrent()
{
    if (m_file != nullptr && m_ownsFile)
        std::fclose(m_file);
    m_file = nullptr;
    m_ownsFile = false;
}

bool LineReader::openNext()
{
    // The first call starts at file 0; each later one first steps past the file just finished. A
    // file that will not open is told, counted and passed over.
    if (m_started)
        ++m_current;
    m_started = true;
    while (m_current < m_names.size()) {
        const std::string &name = m_names[m_current];
        m_begin = m_end = 0;
        m_eof = false;
        m_skippingLongLine = false;
        m_lineNumber = 0;
        if (name == kStandardInputName) {
            m_file = stdin;
            m_ownsFile = false;
        } else {
            m_file = openLog(name);
            m_ownsFile = true;
        }
        if (m_file != nullptr) {
            // Has to come before the first read. Without stdio's own buffer the bytes go straight
            // into m_buffer.
            std::setvbuf(m_file, nullptr, _IONBF, 0);
            return true;
        }
        m_onProblem(name, 0, std::strerror(errno));
        ++m_unreadableFiles;
        ++m_current;
    }
    return false;
}

bool LineReader::fill()
{
    if (m_begin > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    // nextText() calls this with fewer than 4096 unread bytes, so at least 131073 bytes of room
    // are left. A request for no room would return 0 and look like the end of the file.
    const std::size_t room = kBufferSize + kLongestLine - m_end;
    const std::size_t got = std::fread(m_buffer.get() + m_end, 1, room, m_file);
    m_end += got;
    // Only a read of nothing ends the file; a short one does not. A read error is told and then
    // treated as the end.
    if (got == 0) {
        if (std::ferror(m_file)) {
            m_onProblem(m_names[m_current], 0, std::string("cannot be read: ") + std::strerror(errno));
            ++m_unreadableFiles;
        }
        m_eof = true;
    }
    return got > 0;
}

void copySourcedLine(const SourcedLineView &view, SourcedLine *out)
{
    copyLine(view.line, &out->line);
    out->file = view.file;
    out->lineNumber = view.lineNumber;
}

bool LineReader::next(SourcedLine *out)
{
    SourcedLineView view;
    if (!next(&view))
        return false;
    copySourcedLine(view, out);
    return true;
}

bool LineReader::next(SourcedLineView *out)
{
    std::string_view text;
    while (nextText(&text, &out->file, &out->lineNumber)) {
        if (common::parseCommonLine(text, &out->line) || parseLine(text, &out->line, &m_reason)) {
            ++m_goodLines;
            return true;
        }
        ++m_badLines;
        m_onProblem(m_names[out->file], out->lineNumber, m_reason);
    }
    return false;
}

bool LineReader::nextText(std::string_view *out, std::uint32_t *file, std::uint64_t *lineNumber)
{
    if (!m_started && !openNext())
        return false;
    while (m_current < m_names.size()) {
        char *const data = m_buffer.get();
        const void *found = std::memchr(data + m_begin, '\n', m_end - m_begin);
        if (found != nullptr) {
            const std::size_t end = static_cast<std::size_t>(static_cast<const char *>(found) - data);
            const std::string_view text(data + m_begin, end - m_begin);
            // Moved past the line before any test, so each continue below goes on with the next
            // line.
            m_begin = end + 1;
            ++m_lineNumber;
            if (m_skippingLongLine) {
                m_skippingLongLine = false;
                continue;
            }
            if (text.empty() || (text.size() == 1 && text[0] == '\r'))
                continue;
            if (text.size() >= kLongestLine) {
                // Found whole in the buffer: as bad as one that did not fit.
                ++m_badLines;
                m_onProblem(m_names[m_current], m_lineNumber, "line too long");
                continue;
            }
            *out = text;
            *file = m_current;
            *lineNumber = m_lineNumber;
            return true;
        }
        if (m_end - m_begin >= kLongestLine) {
            // Told once, at its start; the rest of it goes unread up to its line end.
            if (!m_skippingLongLine) {
                ++m_badLines;
                m_onProblem(m_names[m_current], m_lineNumber + 1, "line too long");
            }
            m_skippingLongLine = true;
            m_begin = m_end = 0;
        }
        if (!m_eof && fill())
            continue;
        // What is left has no line end. A long line cut off here was already counted as bad, so it
        // is not counted again.
        if (m_end > m_begin && !m_skippingLongLine)
            ++m_truncatedLines;
        closeCurrent();
        if (!openNext())
            return false;
    }
    return false;
}

} // namespace linelog
