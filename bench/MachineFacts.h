#pragma once

#include <string>

// What the figures were measured on, for the line above the table.

// "15 CPUs (AMD EPYC)": online processors and the first model name in /proc/cpuinfo.
std::string machineDescription();
// The 1-minute load average from /proc/loadavg, e.g. "1.59"; "?" where it cannot be read.
std::string loadAverage();
// The current time in UTC, e.g. "2026-12-19 03:46 UTC".
std::string utcNow();
