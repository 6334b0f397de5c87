/*
 * Appends one cell at a time to a CSV line and leaves the commas and the line end to the caller.
 * Text from the log is escaped first, then takes the same quoting path as a plain field.
 */
#include "CsvText.h"

#include "PrintableText.h"

#include <algorithm>

void appendCsvField(std::string &line, std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line.append(field.data(), field.size());
        return;
    }
    line += '"';
    for (char c : field) {
        // The added quote goes before the original one, so a"b ends up as "a""b".
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

void appendCsvText(std::string &line, std::string_view text)
{
    constexpr std::string_view kFormulaStarts("=+-@\t\r");
    // The common cell ("COM4") as it is, with no copy: the table's rows are many.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    if (plain && (text.empty() || kFormulaStarts.find(text.front()) == std::string_view::npos)) {
        appendCsvField(line, text);
        return;
    }
    std::string cell = printable(text);
    if (!cell.empty() && kFormulaStarts.find(cell.front()) != std::string_view::npos)
        cell.insert(cell.begin(), '\'');
    appendCsvField(line, cell);
}
