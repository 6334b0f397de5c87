// CSV as RFC 4180 writes it: fields separated by commas, a field holding a comma, a quote or a
// line end put in quotes with its quotes doubled; lines end in LF.
#pragma once

#include <string>
#include <string_view>

void appendCsvField(std::string &line, std::string_view field);
