#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace devsim {

// The values the simulated device measures. Not synchronised: its owner locks around it.
class SampleSource {
public:
    // Default: a slow sine between 245 and 255, inside the band the program's trace area shows.
    void useWaveform();
    // The given values over and over; an empty list means the waveform.
    void useValues(std::vector<uint8_t> values);
    void useConstant(uint8_t value);

    uint8_t next();

    static constexpr uint8_t kWaveformLow = 245;
    static constexpr uint8_t kWaveformHigh = 255;

private:
    std::vector<uint8_t> m_values; // empty: waveform
    std::size_t m_position = 0;
};

} // namespace devsim
