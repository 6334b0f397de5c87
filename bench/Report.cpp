#include "Report.h"

#include "DeviceSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Goals the figures are held against.
constexpr double kTurnaroundRatioGoal = 1.5; // program over reference, medians
constexpr double kCycleRatioGoal = 1.01;     // paced Start cycle over the line's limit
constexpr double kPollingCpuShareGoal = 0.01; // of wall time
constexpr double kPeakMemoryMbGoal = 60.0;
constexpr double kStartupMsGoal = 300.0;
constexpr double kReconnectMsGoal = 1000.0; // device back to its first answer, while Auto polls
constexpr double kLogReadingRatioGoal = 10.0;  // velorin-log cycles over wc -l, same file, cached
constexpr double kLogReadingMbGoal = 40.0;     // velorin-log's peak memory, whatever the log's size

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Nearest rank, fraction in (0, 1]: the 99th is percentile(values, 0.99); 0 for an empty set.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(std::clamp(fraction, 0.0, 1.0) * double(values.size()));
    const std::size_t index = rank < 1.0 ? 0 : std::size_t(rank) - 1;
    return values[std::min(index, values.size() - 1)];
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

double ratio(double over, double under)
{
    return under > 0 ? over / under : 0.0;
}

double megabytes(long kb)
{
    return double(kb) * 1024.0 / 1e6;
}

std::string verdict(bool met)
{
    return met ? "PASS" : "MISS";
}

std::string medianAndP99(const std::vector<double> &values, int decimals, const char *unit)
{
    return fixed(median(values), decimals) + unit + " / " + fixed(percentile(values, 0.99), decimals) + unit;
}

std::string brokenNote(int broken)
{
    return broken ? " (" + std::to_string(broken) + " broken, left out)" : std::string();
}

struct Row {
    std::string figure, measured, goal = {}, verdict = {};
};

// Widths count characters: the texts hold a few multi-byte ones (µ, ×, ≤).
std::size_t shownWidth(const std::string &text)
{
    std::size_t shown = 0;
    for (unsigned char c : text)
        shown += (c & 0xC0) != 0x80;
    return shown;
}

std::string markdown(const std::string &preamble, const std::vector<Row> &rows,
                     const std::vector<std::string> &notes)
{
    const Row header{"Figure", "Measured", "Goal", "Verdict"};
    std::size_t widths[4] = {6, 8, 4, 7};
    for (const Row &row : rows) {
        widths[0] = std::max(widths[0], shownWidth(row.figure));
        widths[1] = std::max(widths[1], shownWidth(row.measured));
        widths[2] = std::max(widths[2], shownWidth(row.goal));
    }
    auto cell = [](const std::string &text, std::size_t width) {
        return " " + text + std::string(width - std::min(width, shownWidth(text)), ' ') + " |";
    };
    auto line = [&](const Row &row) {
        return "|" + cell(row.figure, widths[0]) + cell(row.measured, widths[1]) +
               cell(row.goal, widths[2]) + cell(row.verdict, widths[3]) + "\n";
    };
    std::string out = "## Velorin bench: the program's own cost beside the 38400-baud line\n\n";
    if (!preamble.empty())
        out += preamble + "\n\n";
    out += line(header) + "|";
    for (std::size_t width : widths)
        out += std::string(width + 2, '-') + "|";
    out += "\n";
    for (const Row &row : rows)
        out += line(row);
    if (!notes.empty()) {
        out += "\nWhat the figures are:\n";
        for (const std::string &note : notes)
            out += "- " + note + "\n";
    }
    return out;
}

} // namespace

std::string reportText(const BenchFigures &f, const std::string &preamble)
{
    const std::string startSamples = std::to_string(kStartSampleCount);
    const std::string deviceBytes = std::to_string(kDeviceBytesPerCycle);
    const std::string pause = fixed(kStartPauseMs, 0) + " ms";
    std::vector<Row> rows;

    const double turnaroundRatio = ratio(median(f.program.turnaroundsUs), median(f.reference.turnaroundsUs));
    rows.push_back({"1. Turnaround, program (median / p99, " + std::to_string(f.program.cycles) +
                        " exchanges)" + brokenNote(f.program.brokenCycles),
                    medianAndP99(f.program.turnaroundsUs, 1, " µs")});
    rows.push_back({"1. Turnaround, reference C client (median / p99, " + std::to_string(f.reference.cycles) +
                        " exchanges)" + brokenNote(f.reference.brokenCycles),
                    medianAndP99(f.reference.turnaroundsUs, 1, " µs")});
    rows.push_back({"1. Turnaround ratio, program / reference (medians)", fixed(turnaroundRatio, 2) + " ×",
                    "≤ " + fixed(kTurnaroundRatioGoal, 2) + " ×",
                    verdict(turnaroundRatio > 0 && turnaroundRatio <= kTurnaroundRatioGoal)});
    rows.push_back({"1. Turnaround ratio, program / reference (p99s)",
                    fixed(ratio(percentile(f.program.turnaroundsUs, 0.99),
                                percentile(f.reference.turnaroundsUs, 0.99)), 2) + " ×"});
    rows.push_back({"1. Program's own work per sample, read's return to CMD_ACK's send (median / p99)",
                    medianAndP99(f.program.workUs, 1, " µs")});
    rows.push_back({"1. CPU of the exchanging thread: program per Start cycle / reference per start exchange",
                    fixed(f.program.cpuMsPerExchange(), 2) + " ms / " + fixed(f.reference.cpuMsPerExchange(), 2) + " ms"});

    const double cycleMs = median(f.pacedCycles.cycleMs);
    const double cycleRatio = ratio(cycleMs, kLineLimitMs);
    rows.push_back({"2. Start cycle on the paced line (median, " + std::to_string(f.pacedCycles.cycleMs.size()) +
                        " cycles)" + brokenNote(f.pacedCycles.brokenCycles),
                    fixed(cycleMs, 2) + " ms"});
    rows.push_back({"2. Line's limit: " + pause + " + " + std::to_string(kProgramBytesPerCycle + kDeviceBytesPerCycle) +
                        " bytes × 11 bits / 38400 baud",
                    fixed(kLineLimitMs, 2) + " ms"});
    rows.push_back({"2. Cycle / line's limit", fixed(cycleRatio, 4), "≤ " + fixed(kCycleRatioGoal, 2),
                    verdict(cycleRatio > 0 && cycleRatio <= kCycleRatioGoal)});
    rows.push_back({"2. Of a paced cycle: pause / device / program (medians)",
                    fixed(median(f.pacedCycles.pauseMs), 2) + " / " + fixed(median(f.pacedCycles.deviceMs), 2) + " / " +
                        fixed(median(f.pacedCycles.programMs), 2) + " ms"});
    rows.push_back({"2. Device's byte spacing in the burst (median; nominal " +
                        fixed(devsim::DeviceSimulator::kBytePeriod.count() / 1000.0, 1) + " µs)",
                    fixed(median(f.pacedCycles.burstBytePeriodUs), 1) + " µs"});
    rows.push_back({"2. Of the program's part: the " + startSamples + " sample-to-CMD_ACK turnarounds (median)",
                    fixed(median(f.pacedCycles.turnaroundsMs), 2) + " ms"});
    rows.push_back({"2. Program's own work per sample on the paced line (median / p99)",
                    medianAndP99(f.pacedCycles.workUs, 1, " µs")});
    rows.push_back({"2. The reference client's " + startSamples + " turnarounds on the same paced line (median, " +
                        std::to_string(f.pacedReference.cycles) + " exchanges)",
                    fixed(median(f.pacedReference.exchangeSumsMs), 2) + " ms"});
    rows.push_back({"2. Cycle / simulated floor (" + pause + " + the device's " + deviceBytes + " bytes: " +
                        fixed(kSimulatedLineFloorMs, 2) + " ms)",
                    fixed(ratio(cycleMs, kSimulatedLineFloorMs), 4)});

    rows.push_back({"3. CPU per Start cycle (mean of " + std::to_string(f.cpu.cycles) + ", paced line)",
                    fixed(f.cpu.cpuMsPerCycle, 2) + " ms = " +
                        fixed(100.0 * ratio(f.cpu.cpuMsPerCycle, f.cpu.wallMsPerCycle), 2) + " % of its " +
                        fixed(f.cpu.wallMsPerCycle, 1) + " ms"});
    rows.push_back({"3. CPU per Start cycle, user / kernel (getrusage)",
                    fixed(f.cpu.userMsPerCycle, 2) + " ms / " + fixed(f.cpu.systemMsPerCycle, 2) + " ms"});
    rows.push_back({"3. CPU while Auto polls (" + fixed(f.cpu.pollingSeconds, 1) + " s, " +
                        std::to_string(f.cpu.pollingTicks) + " ticks)",
                    fixed(100.0 * f.cpu.pollingCpuShare, 2) + " % of wall time",
                    "< " + fixed(100.0 * kPollingCpuShareGoal, 0) + " %",
                    verdict(f.cpu.pollingCpuShare < kPollingCpuShareGoal)});

    const std::string memoryGoal = "< " + fixed(kPeakMemoryMbGoal, 0) + " MB";
    const double velorinMb = megabytes(f.startup.velorinPeakKb);
    const double benchMb = megabytes(f.benchPeakKb);
    rows.push_back({"4. Peak resident memory, velorin process (VmHWM, window shown, port open)",
                    fixed(velorinMb, 1) + " MB", memoryGoal, verdict(velorinMb > 0 && velorinMb < kPeakMemoryMbGoal)});
    rows.push_back({"4. Peak resident memory, bench process after all its cycles (VmHWM)",
                    fixed(benchMb, 1) + " MB", memoryGoal, verdict(benchMb > 0 && benchMb < kPeakMemoryMbGoal)});

    const std::string startupGoal = "< " + fixed(kStartupMsGoal, 0) + " ms";
    const double portOpenMs = median(f.startup.velorinPortOpenMs);
    const double exposedMs = median(f.startup.probeExposedMs);
    const std::string runs = std::to_string(f.startup.velorinPortOpenMs.size());
    rows.push_back({"4. Start-up to port open, velorin (median of " + runs + ")", fixed(portOpenMs, 1) + " ms",
                    startupGoal, verdict(portOpenMs > 0 && portOpenMs < kStartupMsGoal)});
    rows.push_back({"4. Start-up to window exposed, start-up probe (median of " + runs + ")",
                    fixed(exposedMs, 1) + " ms", startupGoal, verdict(exposedMs > 0 && exposedMs < kStartupMsGoal)});
    rows.push_back({"4. Start-up to load handling done, start-up probe (median of " + runs + ")",
                    fixed(median(f.startup.probeLoadedMs), 1) + " ms"});

    const std::vector<double> &backMs = f.reconnects.backMs;
    const double slowestBackMs = backMs.empty() ? 0.0 : *std::max_element(backMs.begin(), backMs.end());
    const int neverBack = f.reconnects.neverBack;
    rows.push_back({"5. Reconnect while Auto polls: device back to its first answer (median / max of " +
                        std::to_string(backMs.size()) + ")" +
                        (neverBack ? " (" + std::to_string(neverBack) + " never back)" : std::string()),
                    fixed(median(backMs), 1) + " ms / " + fixed(slowestBackMs, 1) + " ms",
                    "≤ " + fixed(kReconnectMsGoal, 0) + " ms",
                    verdict(!backMs.empty() && neverBack == 0 && slowestBackMs <= kReconnectMsGoal)});

    const RecordFigures &r = f.record;
    const double referenceUs = median(f.reference.turnaroundsUs);
    const double onRatio = ratio(median(r.turnaroundOnUs), referenceUs);
    rows.push_back({"6. Turnaround with the record off / on, medians (over the reference client)",
                    fixed(median(r.turnaroundOffUs), 1) + " µs / " + fixed(median(r.turnaroundOnUs), 1) +
                        " µs (on: " + fixed(onRatio, 2) + " ×)",
                    "≤ " + fixed(kTurnaroundRatioGoal, 1) + " ×",
                    verdict(!r.turnaroundOnUs.empty() && onRatio <= kTurnaroundRatioGoal)});
    rows.push_back({"6. CPU while Auto polls with the record off / on (" + fixed(r.pollingSeconds, 1) + " s each)",
                    fixed(100.0 * r.pollingCpuShareOff, 2) + " % / " + fixed(100.0 * r.pollingCpuShareOn, 2) +
                        " % of wall time (" + std::to_string(r.recordLines) + " lines, " +
                        std::to_string(r.recordBytes) + " bytes recorded)",
                    "< " + fixed(100.0 * kPollingCpuShareGoal, 0) + " %",
                    verdict(r.recordLines > 0 && r.pollingCpuShareOn < kPollingCpuShareGoal)});

    const LogReadingFigures &l = f.logReading;
    const double readingRatio = ratio(l.cyclesSeconds, l.wcSeconds);
    rows.push_back({"7. Reading a line log back: velorin-log cycles -o /dev/null / wc -l, " + fixed(l.bytes / 1048576.0, 0) +
                        " MB (" + std::to_string(l.lines) + " lines, " + std::to_string(l.rows) + " exchanges)",
                    fixed(l.cyclesSeconds, 2) + " s / " + fixed(l.wcSeconds, 2) + " s (" + fixed(readingRatio, 1) + " ×)",
                    "≤ " + fixed(kLogReadingRatioGoal, 0) + " ×", verdict(l.rows > 0 && readingRatio <= kLogReadingRatioGoal)});
    rows.push_back({"7. Peak memory of velorin-log cycles on that log (VmHWM)", fixed(l.cyclesPeakKb / 1024.0, 1) + " MB",
                    "< " + fixed(kLogReadingMbGoal, 0) + " MB",
                    verdict(l.cyclesPeakKb > 0 && l.cyclesPeakKb / 1024.0 < kLogReadingMbGoal)});

    const ReplayFigures &p = f.replay;
    rows.push_back({"8. Replay fidelity: exchanges replayed with the recorded values and -1s / recorded (" +
                        std::to_string(p.spoiledRecorded) + " of them spoiled, a pulled cable among them)",
                    std::to_string(p.identical) + " / " + std::to_string(p.exchanges), "all",
                    verdict(p.exchanges > 0 && p.identical == p.exchanges)});
    rows.push_back({"8. Replay at --speed max / the program's own pace on a live simulator, same clicks back to back (" +
                        fixed(p.exchanges * p.clickEverySeconds / 60.0, 0) + " min of a click every " +
                        fixed(p.clickEverySeconds, 0) + " s)",
                    fixed(p.replaySeconds, 1) + " s / " + fixed(p.liveSeconds, 1) + " s = " +
                        fixed(ratio(p.replaySeconds, p.liveSeconds), 2) + " ×"});

    const std::vector<std::string> notes{
        "Turnaround: for each of the " + startSamples + " samples of a start exchange, the time from the "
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
        "Start cycle, burst and painting included (" + std::to_string(kStartSampleCount + kBurstSampleCount) + " samples), for the reference the "
        "start exchange alone (" + startSamples + " samples).",
        "Start cycle: wall time from the press of Start to the handler's return "
        "(start exchange, burst, drawing), the simulator sending at 38400 baud, 11 bits "
        "a byte (its thread keeps a 1 ns timer slack, so that it wakes for each byte "
        "on time). The line's limit counts both directions; the simulator paces only "
        "its own " + deviceBytes + " bytes and lets the program's " + std::to_string(kProgramBytesPerCycle) +
        " through at once, so on this rig a "
        "cycle can come in under the limit, down to the simulated floor. The cycle is "
        "split with the device's logs: pause = first CMD_START to the second as the "
        "device got them; device = each command to the sample that answers it, plus "
        "the burst's first sample to its last (its pacing); program = the rest, press "
        "to return (lead-in, each sample to its CMD_ACK, the grid before CMD_BURST, the "
        "last read and drawing), pseudo-terminal transport included; its turnarounds are "
        "those of row 1 on the paced line, beside the reference client's on the same "
        "paced line, the two again by turns.",
        "CPU: CLOCK_PROCESS_CPUTIME_ID of the bench process, which runs the real "
        "window and library and nothing else, the simulator being a velorin-devsim "
        "child process (paced). Per cycle: Start pressed and the window painted "
        "after it. Polling: Auto pressed, the event loop left to run; CPU time over "
        "wall time.",
        "Memory: VmHWM from /proc. The velorin process is the real executable started "
        "as a child (offscreen, COM4 on a simulator) and read after it has run 1 s with "
        "its window shown; it takes no input, so it has run no Start cycle. The bench "
        "process has run every cycle above through the same window code, and also "
        "holds the simulator and the bench's logs: an upper bound for a program that "
        "has been measuring.",
        "Start-up: fresh processes, warm page cache. Port open: from just before the "
        "fork of the real velorin to the simulator (in the bench) seeing its port "
        "opened, ±5 ms (the simulator looks every 5 ms while the port is closed). "
        "Window exposed: velorin-bench --startup-probe, which starts up with the same "
        "steps as velorin's main (same libraries, same window), timed in-process from "
        "the bench's fork (handed down in VELORIN_BENCH_LAUNCHED_AT_NS) to the first "
        "QEvent::Expose of the window; load handling done: to the return of Form_Load, "
        "which chose and opened the port.",
        "Reconnect: the window polling (Auto) against the simulator behind a stable "
        "link; the simulator's terminal is closed (the plug pulled, the link removed), "
        "left away for 0.7 s, then a new terminal is made behind the same link. From "
        "that moment to the simulator's first answer: the library finds the line lost, "
        "tries its path again at most every 200 ms, reopens it at the next call after "
        "the return, and the next Start cycle is answered.",
        "Record: the line log kept by the library from the user's setting file (no "
        "environment), in a folder of the bench's own; row 1's turnarounds in blocks "
        "with the record off and on by turns, the port opened again for each block, "
        "and row 3's polling once off and once on. The record writes one write() a "
        "line and never syncs.",
        "Reading back: a line log written by the bench in a temporary folder (1 GiB; 32 MiB "
        "with --quick) of Start exchanges as Auto polls them, crop commands, late answers, "
        "lost lines and CLOCK lines; velorin-log cycles turns it into its table, written to "
        "/dev/null, against wc -l on the same file; each twice, the best kept, so both read "
        "from the page cache. Peak memory: the kernel's ru_maxrss of velorin-log.",
        "Replay: a session clicked on the real window against a live simulator (every third click "
        "Start, the others the crop buttons; every tenth a Start cycle with one sample 250 ms late; "
        "in the middle one Start on a pulled cable, 0.4 s away), recorded with ELEXS_TRACE; then "
        "velorin-devsim's replay of that log (in the bench's process, --speed max) behind the same "
        "link, and the same clicks. Fidelity: the exchanges of the two line logs, as velorin-log reads "
        "them, compared one by one: the same kind and every read's result the same. The times: the "
        "clicks back to back, first click to the last handler's return, in each run; the session "
        "stands for an operator clicking every five seconds, so its recording would span that many "
        "minutes, which the replay plays back in the program's own time."};
    return markdown(preamble, rows, notes);
}
