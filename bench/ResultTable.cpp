/*
 * Collects rows and notes as plain strings and turns them into Markdown only when text() is
 * called. Column widths are therefore worked out from the complete set of rows, and the same
 * lambda lays out the heading and every row. Notes follow the table as a list, and both the
 * preamble and the notes are left out when empty.
 */
#include "ResultTable.h"

#include <algorithm>
#include <cstdio>

namespace {

const char *verdictText(ResultTable::Verdict verdict)
{
    switch (verdict) {
    case ResultTable::Verdict::Pass:
        return "PASS";
    case ResultTable::Verdict::Miss:
        return "MISS";
    case ResultTable::Verdict::None:
        break;
    }
    return "";
}

// Widths count characters: the texts hold a few multi-byte ones (µ, ×, ≤).
std::size_t shownWidth(const std::string &text)
{
    // In UTF-8 every byte after a character's first has the form 10xxxxxx, so those are skipped:
    // "12 µs" is 6 bytes but counts as 5.
    std::size_t shown = 0;
    for (unsigned char c : text)
        shown += (c & 0xC0) != 0x80;
    return shown;
}

std::string padded(const std::string &text, std::size_t width)
{
    // The subtraction is unsigned, so a text wider than the column has to get 0 spaces here rather
    // than a huge wrapped count.
    const std::size_t shown = shownWidth(text);
    return text + std::string(width > shown ? width - shown : 0, ' ');
}

} // namespace

void ResultTable::add(std::string figure, std::string measured, std::string goal, Verdict verdict)
{
    m_rows.push_back({std::move(figure), std::move(measured), std::move(goal), verdict});
}

void ResultTable::explain(std::string text)
{
    m_notes.push_back(std::move(text));
}

const char *ResultTable::header()
{
    return "Velorin bench: the program's own cost beside the 38400-baud line";
}

std::string ResultTable::text() const
{
    // Starting from the heading lengths keeps a column of short or empty cells at least as wide as
    // its heading.
    std::size_t widths[4] = {6, 8, 4, 7}; // "Figure", "Measured", "Goal", "Verdict"
    for (const Row &row : m_rows) {
        widths[0] = std::max(widths[0], shownWidth(row.figure));
        widths[1] = std::max(widths[1], shownWidth(row.measured));
        widths[2] = std::max(widths[2], shownWidth(row.goal));
    }
    auto line = [&](const std::string &a, const std::string &b, const std::string &c,
                    const std::string &d) {
        return "| " + padded(a, widths[0]) + " | " + padded(b, widths[1]) + " | " +
               padded(c, widths[2]) + " | " + padded(d, widths[3]) + " |\n";
    };
    std::string out = std::string("## ") + header() + "\n\n";
    if (!m_preamble.empty())
        out += m_preamble + "\n\n";
    out += line("Figure", "Measured", "Goal", "Verdict");
    // The extra 2 covers the space that line() puts on either side of a cell.
    out += "|" + std::string(widths[0] + 2, '-') + "|" + std::string(widths[1] + 2, '-') + "|" +
           std::string(widths[2] + 2, '-') + "|" + std::string(widths[3] + 2, '-') + "|\n";
    for (const Row &row : m_rows)
        out += line(row.figure, row.measured, row.goal, verdictText(row.verdict));
    if (!m_notes.empty()) {
        out += "\nWhat the figures are:\n";
        for (const std::string &note : m_notes)
            out += "- " + note + "\n";
    }
    return out;
}

std::string fixed(double value, int decimals)
{
    // snprintf never writes past the buffer; a longer result would be cut to 63 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
