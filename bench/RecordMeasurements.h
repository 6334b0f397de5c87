#pragma once

#include <vector>

struct BenchPlace;
struct BenchPlan;

// What the record costs: the same figures with the record off and on, the setting switched
// through the user's setting file in a folder of the bench's own (the environment's
// ELEXS_TRACE, when set, would win over it and is put aside for the run).
struct RecordFigures {
    // Start-exchange turnarounds, as in row 1, in blocks off and on by turns.
    std::vector<double> turnaroundOffUs, turnaroundOnUs;
    // CPU time over wall time while Auto polls, as in row 3.
    double pollingCpuShareOff = 0, pollingCpuShareOn = 0;
    double pollingSeconds = 0; // of each
    long long recordBytes = 0; // what the record held at the end
    long long recordLines = 0;
};

// Throws std::runtime_error when the simulator cannot be started or a port does not open.
RecordFigures measureRecord(const BenchPlace &place, const BenchPlan &plan);
