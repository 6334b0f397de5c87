#pragma once

#include <array>
#include <cstdint>

// The sample buffer: slots 0 to 1000, each empty (reads as 0) or holding one value read from the
// device. It lives as long as the window and is never cleared, so a slot keeps its value until
// the next read at that position overwrites it.
class Samples {
public:
    static constexpr int kSlotCount = 1001;

    int operator[](int slot) const { return m_slots.at(static_cast<std::size_t>(slot)); }
    void store(int slot, int16_t value) { m_slots.at(static_cast<std::size_t>(slot)) = value; }

private:
    std::array<int, kSlotCount> m_slots{};
};
