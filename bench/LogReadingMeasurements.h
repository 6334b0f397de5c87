#pragma once

struct BenchPlace;

// Reading a long record back: velorin-log cycles and summary on one big line log against wc -l
// on the same file, all from the page cache, and velorin-log's peak memory.
struct LogReadingFigures {
    long long bytes = 0;
    long long lines = 0;
    long long rows = 0;            // exchanges in the table
    double wcSeconds = 0;          // best of the runs
    double cyclesSeconds = 0;      // best of the runs, velorin-log cycles -o /dev/null
    long cyclesPeakKb = 0;         // velorin-log's VmHWM (ru_maxrss)
    double summarySeconds = 0;     // best of the runs, velorin-log summary > /dev/null
    long summaryPeakKb = 0;
};

// Writes a line log of about bytes in a temporary folder (exchanges as the program runs them
// under Auto, with CLOCK lines, late answers and a lost line now and then), reads it and
// removes it. Throws std::runtime_error when the file cannot be written or a command fails.
LogReadingFigures measureLogReading(const BenchPlace &place, long long bytes);
