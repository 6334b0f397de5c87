#pragma once

// Line logs written by hand for the reader's tests, in the library's format: each line 100 us
// after the one before, exchanges of the program's shapes, event lines put after a chosen call.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class LogText {
public:
    // An event line ("STALE 2", "LOST COM4") written right after the n-th call (from 1) of
    // that routine within the exchange.
    struct After {
        std::string routine;
        int occurrence;
        std::string event;
    };

    void open(const std::string &mode, int result) { line("OPENCOM " + mode + " -> " + std::to_string(result)); }
    void close() { line("CLOSECOM"); }
    void readWait(int ms) { line("READWAIT " + std::to_string(ms)); }
    void clock(const std::string &time) { line("CLOCK " + time); }
    void raw(const std::string &text) { line(text); }
    // Comes on top of the 100 us the previous line already added: after advance(500) the next
    // stamp is 600 us later.
    void advance(std::int64_t micros) { m_micros += micros; }

    void start(const std::vector<int> &startValues, const std::vector<int> &burstValues,
               const std::vector<After> &after = {})
    {
        Exchange exchange{this, after, {}};
        exchange.call("TIMEINIT");
        exchange.call("SENDBYTE 1");
        // Only the text says 200; the next line is still stamped 100 us later.
        exchange.call("DELAY 200");
        exchange.call("SENDBYTE 1");
        for (int value : startValues) {
            exchange.call("READBYTE -> " + std::to_string(value));
            exchange.call("SENDBYTE 0");
        }
        exchange.burst(burstValues);
    }

    void crop(int code, const std::vector<int> &burstValues, const std::vector<After> &after = {})
    {
        Exchange exchange{this, after, {}};
        for (int i = 0; i < 23; ++i)
            exchange.call("SENDBYTE " + std::to_string(code));
        exchange.burst(burstValues);
    }

    void dropFirst(std::size_t count) { m_lines.erase(m_lines.begin(), m_lines.begin() + long(count)); }
    void dropLast(std::size_t count) { m_lines.resize(m_lines.size() - count); }
    void dropRange(std::size_t from, std::size_t count)
    {
        m_lines.erase(m_lines.begin() + long(from), m_lines.begin() + long(from + count));
    }
    // Line index (from 0) made the text given, as it stands in the file (no seconds put before
    // it): a line that cannot be read, say.
    void replaceLine(std::size_t index, const std::string &text) { m_lines.at(index) = text; }
    std::size_t lineCount() const { return m_lines.size(); }

    std::string text() const
    {
        std::string out;
        for (const std::string &one : m_lines)
            out += one + '\n';
        return out;
    }

private:
    struct Exchange {
        LogText *log;
        std::vector<After> after;
        std::vector<std::pair<std::string, int>> seen;

        void call(const std::string &text)
        {
            log->line(text);
            const std::string routine = text.substr(0, text.find(' '));
            int count = 1;
            // A routine found here counts at least 2, so 1 means its first call. In start(),
            // occurrence 3 of SENDBYTE is the first SENDBYTE 0, after the two SENDBYTE 1.
            for (auto &entry : seen) {
                if (entry.first == routine)
                    count = ++entry.second;
            }
            if (count == 1)
                seen.emplace_back(routine, 1);
            for (const After &event : after) {
                // Goes through line(), not call(), so an event is not counted and cannot set off
                // another.
                if (event.routine == routine && event.occurrence == count)
                    log->line(event.event);
            }
        }

        void burst(const std::vector<int> &values)
        {
            call("SENDBYTE 3");
            for (int value : values)
                call("READBYTE -> " + std::to_string(value));
        }
    };

    void line(const std::string &text)
    {
        char seconds[32];
        // The fraction is zero-padded to six digits: 10000100 gives "10.000100 ".
        std::snprintf(seconds, sizeof seconds, "%lld.%06lld ", static_cast<long long>(m_micros / 1000000),
                      static_cast<long long>(m_micros % 1000000));
        m_lines.push_back(seconds + text);
        m_micros += 100;
    }

    std::int64_t m_micros = 10000000;
    std::vector<std::string> m_lines;
};
