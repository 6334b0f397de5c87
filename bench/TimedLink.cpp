/*
 * Times the gap from a read's return to an acknowledge sent directly after it; any send ends the
 * wait.
 */
#include "TimedLink.h"

namespace {

constexpr int16_t kCmdAck = 0;

} // namespace

void TimedLink::sendByte(int16_t value)
{
    if (m_afterRead && value == kCmdAck && m_workUs.size() < m_workUs.capacity())
        m_workUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - m_readReturned).count());
    m_afterRead = false;
    m_real.sendByte(value);
}

int16_t TimedLink::readByte()
{
    const int16_t value = m_real.readByte();
    m_readReturned = Clock::now();
    m_afterRead = true;
    return value;
}

std::vector<double> TimedLink::takeWorkUs()
{
    // Copied, not moved: clear() keeps the reserved capacity, which is sendByte()'s limit for
    // recording.
    std::vector<double> taken = m_workUs;
    m_workUs.clear();
    return taken;
}
