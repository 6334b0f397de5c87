#pragma once

#include <sys/types.h>

#include <optional>

// What the kernel says about a process under /proc, and the bench's own CPU clock.

// User plus system CPU time of a process, in seconds (resolution: one clock tick).
std::optional<double> cpuSecondsOf(pid_t pid);
// Peak resident set (VmHWM) of a process in kB; pid 0 means this process.
std::optional<long> peakResidentKbOf(pid_t pid);
// CPU time of this whole process, all threads, in seconds, to the nanosecond.
double processCpuSeconds();
// CPU time of the calling thread alone, in seconds.
double threadCpuSeconds();
// This process's CPU time split into user and kernel time, in seconds (getrusage).
struct CpuSplit {
    double user = 0;
    double system = 0;
};
CpuSplit processCpuSplit();
// When this process was started, on the CLOCK_BOOTTIME scale, in nanoseconds (resolution: one
// clock tick).
std::optional<long long> processStartBoottimeNs();
