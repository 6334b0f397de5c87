#pragma once

// The bench started again as "velorin-bench --startup-probe": it starts up exactly as velorin's
// main does (application, library, window, load, show) and prints one line,
//   startup-probe exposed-ms=<ms> loaded-ms=<ms>
// the time from its launch to the window's first expose and to the end of the load handling
// (the port chosen and opened), then exits. The launch time comes from the variable below, set
// by the bench just before the fork; run by hand, the kernel's process start time stands in.
inline constexpr const char *kLaunchTimeVariable = "VELORIN_BENCH_LAUNCHED_AT_NS";
inline constexpr const char *kStartupProbeFlag = "--startup-probe";

int runStartupProbe(int argc, char **argv);
