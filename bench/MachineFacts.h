#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// What the kernel tells about the machine and its processes.

// "15 CPUs (AMD EPYC)": online processors and the first model name in /proc/cpuinfo.
std::string machineDescription();
// The 1-minute load average from /proc/loadavg, e.g. "1.59"; "?" where it cannot be read.
std::string loadAverage();
// The current time in UTC, e.g. "2026-12-19 03:46 UTC".
std::string utcNow();

// Peak resident set (VmHWM) of a process in kB; pid 0 means this process.
std::optional<long> peakResidentKbOf(pid_t pid);
// When this process was started, on the CLOCK_BOOTTIME scale, in nanoseconds (resolution: one
// clock tick).
std::optional<long long> processStartBoottimeNs();

// CPU clocks, in seconds: of this whole process (all threads) and of the calling thread, to the
// nanosecond; and this process's time split into user and kernel time (getrusage).
double processCpuSeconds();
double threadCpuSeconds();
struct CpuSplit {
    double user = 0;
    double system = 0;
};
CpuSplit processCpuSplit();
// The same of the calling thread alone.
CpuSplit threadCpuSplit();
