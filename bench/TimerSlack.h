#pragma once

#include <sys/prctl.h>

// Sets the calling thread's timer slack for as long as the object lives. Threads started
// meanwhile keep the slack they were started with: the simulator's thread, started under a
// 1 ns slack, wakes for each paced byte on time instead of up to 50 µs late (Linux's default),
// while the program's thread goes on with the default.
class ScopedTimerSlack {
public:
    explicit ScopedTimerSlack(unsigned long nanoseconds) : m_previous(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0))
    {
        prctl(PR_SET_TIMERSLACK, nanoseconds, 0, 0, 0);
    }
    ~ScopedTimerSlack()
    {
        if (m_previous > 0)
            prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(m_previous), 0, 0, 0);
    }
    ScopedTimerSlack(const ScopedTimerSlack &) = delete;
    ScopedTimerSlack &operator=(const ScopedTimerSlack &) = delete;

private:
    int m_previous;
};
