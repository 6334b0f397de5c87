/*
 * Hands out sample values one at a time, from a list that repeats or, while the list is empty,
 * from a computed sine; each change of source restarts at the first value.
 */
#include "SampleSource.h"

#include <cmath>
#include <utility>

namespace devsim {

namespace {

constexpr int kWaveformPeriod = 32; // samples per cycle: a Start cycle and a burst show most of one

} // namespace

void SampleSource::useWaveform()
{
    m_values.clear();
    m_position = 0;
}

void SampleSource::useValues(std::vector<uint8_t> values)
{
    m_values = std::move(values);
    m_position = 0;
}

void SampleSource::useConstant(uint8_t value)
{
    useValues({value});
}

uint8_t SampleSource::next()
{
    const std::size_t k = m_position++;
    if (!m_values.empty())
        return m_values[k % m_values.size()];
    const double middle = (kWaveformLow + kWaveformHigh) / 2.0;
    const double swing = (kWaveformHigh - kWaveformLow) / 2.0;
    // k = 0 gives 250, k = 8 the top 255, k = 24 the bottom 245, and k = 32 starts again at 250.
    const double phase = 2.0 * M_PI * static_cast<double>(k % kWaveformPeriod) / kWaveformPeriod;
    return static_cast<uint8_t>(std::lround(middle + swing * std::sin(phase)));
}

} // namespace devsim
