// CSV as RFC 4180 writes it: fields separated by commas, a field holding a comma, a quote or a
// line end put in quotes with its quotes doubled; lines end in LF.
#pragma once

#include <string>
#include <string_view>

void appendCsvField(std::string &line, std::string_view field);

// A text cell from the log (a port's name): its control bytes written as \xNN, and a leading
// apostrophe when it begins as a spreadsheet formula does (=, +, -, @, tab, CR), so that a
// spreadsheet shows it as the text it is and never runs it. Numbers are not written by this.
void appendCsvText(std::string &line, std::string_view text);
