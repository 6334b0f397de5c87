// The name of the file an interrupt is to remove, for a handler that may read it at any moment:
// a signal's handler in the middle of the command's own code on POSIX, the console's handler on
// a thread of its own on Windows. A new name is written into the copy the handler is not given,
// and only then given, in one lock-free step, so that the handler reads one whole name, the old
// or the new, never the start of one and the end of the other.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

template <typename Char, std::size_t Capacity>
class InterruptName {
public:
    // False, and the name given before kept, for a name of Capacity characters or more.
    bool give(const Char *name, std::size_t length)
    {
        if (length >= Capacity)
            return false;
        const int next = m_given.load() == 0 ? 1 : 0;
        std::copy(name, name + length, m_copies[next]);
        m_copies[next][length] = Char(0);
        m_given.store(next);
        return true;
    }
    void withdraw() { m_given.store(-1); }
    // The name given, or null; safe in a signal handler.
    const Char *given() const
    {
        const int copy = m_given.load();
        return copy < 0 ? nullptr : m_copies[copy];
    }

private:
    static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may read only a lock-free atomic");
    Char m_copies[2][Capacity] = {};
    std::atomic<int> m_given{-1};
};
