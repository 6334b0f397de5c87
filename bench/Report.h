#pragma once

#include "Measurements.h"

#include <string>

// The bench's one table in Markdown: a title, the preamble line, a figure per row with its goal
// and whether it was met, and below it what each figure is.
std::string reportText(const BenchFigures &figures, const std::string &preamble);
