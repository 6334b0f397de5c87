/*
 * Both functions sort their own by-value copy, so the caller's order of measurements is kept.
 */
#include "Statistics.h"

#include <algorithm>
#include <cmath>

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // For 50 values and 0.99 the rank is ceil(49.5) = 50, so index 49, the largest.
    const double rank = std::ceil(std::clamp(fraction, 0.0, 1.0) * double(values.size()));
    const std::size_t index = rank < 1.0 ? 0 : std::size_t(rank) - 1;
    return values[std::min(index, values.size() - 1)];
}
