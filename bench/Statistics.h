#pragma once

#include <vector>

// Order statistics of a set of measurements; both give 0 for an empty set.
double median(std::vector<double> values);
// Nearest-rank percentile, fraction in (0, 1]: the 99th is percentile(values, 0.99).
double percentile(std::vector<double> values, double fraction);
