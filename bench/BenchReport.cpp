/*
 * Turns the finished figures of a bench run into a table of labelled rows, some with a goal and a
 * verdict, followed by prose on how the figures were taken. Nothing is measured here: makeTable
 * reduces the raw series to medians, 99th percentiles and ratios, and the small helpers above it
 * handle units, cell text and notes on broken exchanges. The number that opens a label ties a row
 * to its group, from turnaround to reconnect. Verdicts are worked out from the unrounded values,
 * while the cells show rounded ones. A missed goal stops nothing; it is only recorded in its row.
 */
#include "BenchReport.h"

#include "Statistics.h"

#include <algorithm>

namespace {

// A denominator of zero or less gives 0 instead of infinity or NaN. The verdicts on the turnaround
// and cycle ratios also ask for a value above 0, so a ratio that could not be formed does not pass
// as a very good one.
double ratio(double over, double under)
{
    return under > 0 ? over / under : 0.0;
}

// The kernel's kB are 1024 bytes, while the goal is printed in MB of a million bytes: 100000 kB
// become 102.4 MB, not 100 or 97.7.
double megabytes(long kb)
{
    return double(kb) * 1024.0 / 1e6;
}

// The percentile is asked for as a fraction, 0.99 and not 99.
std::string turnaroundCell(const TurnaroundFigures &figures)
{
    return fixed(median(figures.turnaroundsUs), 1) + " µs / " +
           fixed(percentile(figures.turnaroundsUs, 0.99), 1) + " µs";
}

// Empty when nothing broke, so that the label stays unchanged; with 3 broken it adds " (3 broken,
// left out)".
std::string brokenNote(int broken)
{
    return broken ? " (" + std::to_string(broken) + " broken, left out)" : std::string();
}

} // namespace

// The ending of a figure's name gives its unit (Us, Ms, Kb), and a cell prints the matching unit
// as plain text. A field that changes its unit therefore needs its cells and its goal changed with
// it; the compiler will not notice.
ResultTable makeTable(const BenchFigures &f, const BenchGoals &goals)
{
    ResultTable table;

    const double programMedian = median(f.program.turnaroundsUs);
    const double referenceMedian = median(f.reference.turnaroundsUs);
    // Kept unrounded for the verdict below: against a goal of 1.10, a ratio of 1.104 misses
    // although two decimals show it as 1.10.
    const double turnaroundRatio = ratio(programMedian, referenceMedian);
    table.add("1. Turnaround, program (median / p99, " + std::to_string(f.program.cycles) +
                  " exchanges)" + brokenNote(f.program.brokenCycles),
              turnaroundCell(f.program));
    table.add("1. Turnaround, reference C client (median / p99, " +
                  std::to_string(f.reference.cycles) + " exchanges)" +
                  brokenNote(f.reference.brokenCycles),
              turnaroundCell(f.reference));
    table.add("1. Turnaround ratio, program / reference (medians)", fixed(turnaroundRatio, 2) + " ×",
              "≤ " + fixed(goals.turnaroundRatio, 2) + " ×",
              ResultTable::verdict(turnaroundRatio > 0 && turnaroundRatio <= goals.turnaroundRatio));
    // Divides one p99 by the other; it is not the p99 of ratios taken exchange by exchange. It has
    // no goal and no verdict.
    table.add("1. Turnaround ratio, program / reference (p99s)",
              fixed(ratio(percentile(f.program.turnaroundsUs, 0.99),
                          percentile(f.reference.turnaroundsUs, 0.99)), 2) + " ×");

    table.add("1. Program's own work per sample, read's return to CMD_ACK's send (median / p99)",
              fixed(median(f.program.workUs), 1) + " µs / " + fixed(percentile(f.program.workUs, 0.99), 1) + " µs");
    // The two cells cover different spans, a whole cycle with its burst and painting against the
    // start exchange alone, so dividing one by the other would not compare like with like.
    table.add("1. CPU of the exchanging thread: program per Start cycle / reference per start exchange",
              fixed(f.program.cpuMsPerExchange(), 2) + " ms / " + fixed(f.reference.cpuMsPerExchange(), 2) + " ms");

    // The count in the label below is the length of this same series, so it tells how many cycles
    // the median really rests on.
    const double cycleMs = median(f.pacedCycles.cycleMs);
    const double cycleRatio = ratio(cycleMs, lineLimitMs());
    table.add("2. Start cycle on the paced line (median, " +
                  std::to_string(f.pacedCycles.cycleMs.size()) + " cycles)" +
                  brokenNote(f.pacedCycles.brokenCycles),
              fixed(cycleMs, 2) + " ms");
    table.add("2. Line's limit: 200 ms + 69 bytes × 11 bits / 38400 baud", fixed(lineLimitMs(), 2) + " ms");
    table.add("2. Cycle / line's limit", fixed(cycleRatio, 4),
              "≤ " + fixed(goals.cycleRatio, 2),
              ResultTable::verdict(cycleRatio > 0 && cycleRatio <= goals.cycleRatio));
    // Splits the per-cycle records into one series per part, since the median is taken over a
    // series of plain numbers. Each push adds one entry to all five, so the same index means the
    // same cycle in each.
    std::vector<double> pauses, deviceParts, programParts, turnaroundParts, bytePeriods;
    for (const CycleBreakdown &parts : f.pacedCycles.parts) {
        pauses.push_back(parts.pauseMs);
        deviceParts.push_back(parts.deviceMs);
        programParts.push_back(parts.programMs);
        turnaroundParts.push_back(parts.turnaroundsMs);
        bytePeriods.push_back(parts.burstBytePeriodUs);
    }
    // Each part has its own median, so the three need not add up to the median cycle. Cycles of
    // 200 + 10 + 1, 201 + 14 + 1 and 205 + 11 + 1 ms give medians 201, 11 and 1, together 213,
    // while the median of the totals 211, 216 and 217 is 216.
    table.add("2. Of a paced cycle: pause / device / program (medians)",
              fixed(median(pauses), 2) + " / " + fixed(median(deviceParts), 2) + " / " +
                  fixed(median(programParts), 2) + " ms");
    // The division by 1000 yields µs only while kBytePeriod counts nanoseconds. At 11 bits and
    // 38400 baud a byte takes about 286.5 µs.
    table.add("2. Device's byte spacing in the burst (median; nominal " +
                  fixed(devsim::DeviceSimulator::kBytePeriod.count() / 1000.0, 1) + " µs)",
              fixed(median(bytePeriods), 1) + " µs");
    // This time is already inside the program's part above and must not be added to it.
    table.add("2. Of the program's part: the 23 sample-to-CMD_ACK turnarounds (median)",
              fixed(median(turnaroundParts), 2) + " ms");
    table.add("2. Program's own work per sample on the paced line (median / p99)",
              fixed(median(f.pacedCycles.workUs), 1) + " µs / " +
                  fixed(percentile(f.pacedCycles.workUs, 0.99), 1) + " µs");
    // The median is taken over sums, one per exchange, so it stands beside the row above and not
    // beside the single turnarounds of group 1.
    table.add("2. The reference client's 23 turnarounds on the same paced line (median, " +
                  std::to_string(f.pacedReference.cycles) + " exchanges)",
              fixed(median(f.pacedReference.exchangeSumsMs), 2) + " ms");
    // The floor leaves out the program's 26 bytes, so it lies below the line's limit: 43 × 11 /
    // 38400 s is 12.32 ms, giving 212.32 ms against 219.77 ms. A cycle of 215 ms is thus about
    // 0.978 of the limit but 1.013 of the floor.
    table.add("2. Cycle / simulated floor (200 ms + the device's 43 bytes: " +
                  fixed(simulatedLineFloorMs(), 2) + " ms)",
              fixed(ratio(cycleMs, simulatedLineFloorMs()), 4));

    // The share is CPU time over wall time of the same cycle: 4.4 ms in a cycle of 220 ms print as
    // 2.00 %.
    table.add("3. CPU per Start cycle (mean of " + std::to_string(f.cpu.cycles) + ", paced line)",
              fixed(f.cpu.cpuMsPerCycle, 2) + " ms = " +
                  fixed(100.0 * ratio(f.cpu.cpuMsPerCycle, f.cpu.wallMsPerCycle), 2) +
                  " % of its " + fixed(f.cpu.wallMsPerCycle, 1) + " ms");
    // This split comes from getrusage and the total above from the process clock, so the two
    // halves need not add up to it exactly.
    table.add("3. CPU per Start cycle, user / kernel (getrusage)",
              fixed(f.cpu.userMsPerCycle, 2) + " ms / " + fixed(f.cpu.systemMsPerCycle, 2) + " ms");
    // The measured share and its goal are both fractions of 1 and are compared as such; the factor
    // 100 serves the printed text only.
    table.add("3. CPU while Auto polls (" + fixed(f.cpu.pollingSeconds, 1) + " s, " +
                  std::to_string(f.cpu.pollingTicks) + " ticks)",
              fixed(100.0 * f.cpu.pollingCpuShare, 2) + " % of wall time",
              "< " + fixed(100.0 * goals.pollingCpuShare, 0) + " %",
              ResultTable::verdict(f.cpu.pollingCpuShare < goals.pollingCpuShare));

    // Both peaks are held against the same goal, and each must be above 0 to pass, so a reading
    // that came out as 0 does not count as a small footprint.
    const double velorinMb = megabytes(f.startup.velorinPeakKb);
    const double benchMb = megabytes(f.benchPeakKb);
    table.add("4. Peak resident memory, velorin process (VmHWM, window shown, port open)",
              fixed(velorinMb, 1) + " MB", "< " + fixed(goals.peakMemoryMb, 0) + " MB",
              ResultTable::verdict(velorinMb > 0 && velorinMb < goals.peakMemoryMb));
    table.add("4. Peak resident memory, bench process after all its cycles (VmHWM)",
              fixed(benchMb, 1) + " MB", "< " + fixed(goals.peakMemoryMb, 0) + " MB",
              ResultTable::verdict(benchMb > 0 && benchMb < goals.peakMemoryMb));

    const double portOpenMs = median(f.startup.velorinPortOpenMs);
    const double exposedMs = median(f.startup.probeExposedMs);
    // This one count also labels the two probe rows, which is right only as long as the probe is
    // run as often as velorin itself.
    const std::string runs = std::to_string(f.startup.velorinPortOpenMs.size());
    table.add("4. Start-up to port open, velorin (median of " + runs + ")", fixed(portOpenMs, 1) + " ms",
              "< " + fixed(goals.startupMs, 0) + " ms",
              ResultTable::verdict(portOpenMs > 0 && portOpenMs < goals.startupMs));
    table.add("4. Start-up to window exposed, start-up probe (median of " + runs + ")",
              fixed(exposedMs, 1) + " ms", "< " + fixed(goals.startupMs, 0) + " ms",
              ResultTable::verdict(exposedMs > 0 && exposedMs < goals.startupMs));
    table.add("4. Start-up to load handling done, start-up probe (median of " + runs + ")",
              fixed(median(f.startup.probeLoadedMs), 1) + " ms");

    // The slowest return needs the check for an empty series: max_element would then give the end
    // iterator, which must not be dereferenced.
    const double backMs = median(f.reconnects.backMs);
    const double slowestBackMs = f.reconnects.backMs.empty()
        ? 0.0 : *std::max_element(f.reconnects.backMs.begin(), f.reconnects.backMs.end());
    // The goal is set against the slowest return, not the median: with a goal of 250 ms, returns
    // of 150, 180 and 260 ms miss it. An empty series shows 0.0 ms, hence the separate test that
    // there was a return at all, and a single device that never came back also misses the goal.
    table.add("5. Reconnect while Auto polls: device back to its first answer (median / max of " +
                  std::to_string(f.reconnects.backMs.size()) + ")" +
                  (f.reconnects.neverBack ? " (" + std::to_string(f.reconnects.neverBack) + " never back)" : std::string()),
              fixed(backMs, 1) + " ms / " + fixed(slowestBackMs, 1) + " ms",
              "≤ " + fixed(goals.reconnectMs, 0) + " ms",
              ResultTable::verdict(!f.reconnects.backMs.empty() && f.reconnects.neverBack == 0 &&
                                   slowestBackMs <= goals.reconnectMs));

    // The counts and settings in these paragraphs are plain text, not taken from the code that
    // uses them, so a change to the exchange, the turns or the simulator has to be carried over by
    // hand. The 43 samples of a cycle are the 23 of the start exchange and 20 of the burst.
    table.explain("Turnaround: for each of the 23 samples of a start exchange, the time from the "
                  "simulator's write of the sample to the arrival at the simulator of the CMD_ACK "
                  "that answers it, both stamped by the simulator's thread in the bench process; "
                  "the line is unpaced. Program: Start pressed on the real window (offscreen), "
                  "libELEXS.so loaded by name; this includes reading, drawing the segment, "
                  "setting Label1 and sending; its own work is timed apart in the program's process by a "
                  "stopwatch between the window and the library (read's return to the CMD_ACK's "
                  "send), the rest of a turnaround being the pseudo-terminal and the kernel's "
                  "wake-ups, both ways. Reference: bench/reference_client.c, termios + "
                  "poll, the same exchange against the same simulator, nothing between read and "
                  "write. The two take the port by turns, ten exchanges each (five with --quick), "
                  "the window's port closed and opened again beneath it, so that both meet the "
                  "machine in the same state. The CPU row is the thread clock of the bench's main thread over the "
                  "same exchanges (the simulator's thread not counted): for the program a whole "
                  "Start cycle, burst and painting included (43 samples), for the reference the "
                  "start exchange alone (23 samples).");
    // The 69 bytes in the line's limit are the 43 from the device and the 26 from the program
    // named here.
    table.explain("Start cycle: wall time from the press of Start to the handler's return "
                  "(start exchange, burst, drawing), the simulator sending at 38400 baud, 11 bits "
                  "a byte (its thread keeps a 1 ns timer slack, so that it wakes for each byte "
                  "on time). The line's limit counts both directions; the simulator paces only "
                  "its own 43 bytes and lets the program's 26 through at once, so on this rig a "
                  "cycle can come in under the limit, down to the simulated floor. The cycle is "
                  "split with the device's logs: pause = first CMD_START to the second as the "
                  "device got them; device = each command to the sample that answers it, plus "
                  "the burst's first sample to its last (its pacing); program = the rest, press "
                  "to return (lead-in, each sample to its CMD_ACK, the grid before CMD_BURST, the "
                  "last read and drawing), pseudo-terminal transport included; its turnarounds are "
                  "those of row 1 on the paced line, beside the reference client's on the same "
                  "paced line, the two again by turns.");
    table.explain("CPU: CLOCK_PROCESS_CPUTIME_ID of the bench process, which runs the real "
                  "window and library and nothing else, the simulator being a velorin-devsim "
                  "child process (paced). Per cycle: Start pressed and the window painted "
                  "after it. Polling: Auto pressed, the event loop left to run; CPU time over "
                  "wall time.");
    table.explain("Memory: VmHWM from /proc. The velorin process is the real executable started "
                  "as a child (offscreen, COM4 on a simulator) and read after it has run 1 s with "
                  "its window shown; it takes no input, so it has run no Start cycle. The bench "
                  "process has run every cycle above through the same window code, and also "
                  "holds the simulator and the bench's logs: an upper bound for a program that "
                  "has been measuring.");
    // The ±5 ms is the simulator's polling step; it applies to the port-open row, not to the two
    // probe rows, which are timed inside the probe's own process.
    table.explain("Start-up: fresh processes, warm page cache. Port open: from just before the "
                  "fork of the real velorin to the simulator (in the bench) seeing its port "
                  "opened, ±5 ms (the simulator looks every 5 ms while the port is closed). "
                  "Window exposed: velorin-bench --startup-probe, which starts up with the same "
                  "steps as velorin's main (same libraries, same window), timed in-process from "
                  "the bench's fork (handed down in VELORIN_BENCH_LAUNCHED_AT_NS) to the first "
                  "QEvent::Expose of the window; load handling done: to the return of Form_Load, "
                  "which chose and opened the port.");
    // The time starts when the new terminal is made, so the 0.7 s away is not part of it.
    table.explain("Reconnect: the window polling (Auto) against the simulator behind a stable "
                  "link; the simulator's terminal is closed (the plug pulled, the link removed), "
                  "left away for 0.7 s, then a new terminal is made behind the same link. From "
                  "that moment to the simulator's first answer: the library finds the line lost, "
                  "tries its path again at most every 200 ms, reopens it at the next call after "
                  "the return, and the next Start cycle is answered.");
    return table;
}
