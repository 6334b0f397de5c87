/*
 * Turns the bench's collected figures into a Markdown table, with a PASS or MISS on the rows that
 * have a goal. reportText passes one vector of rows through a chain of add functions, and each
 * appends its own numbered group with the units and labels already formatted into text. markdown
 * then measures those finished texts, pads the columns and writes the table. Nothing is measured
 * here and the figures are only read. The helpers return 0 for empty samples or a missing
 * denominator, so several verdicts also check that something was measured before they can pass.
 */
#include "Report.h"

#include "DeviceSimulator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// Goals the figures are held against.
constexpr double kTurnaroundRatioGoal = 1.5; // program over reference, medians
// A factor, so 1.01 allows one percent over the limit: a limit of 200 ms would let a cycle take
// 202 ms.
constexpr double kCycleRatioGoal = 1.01;     // paced Start cycle over the line's limit
// A fraction of wall time; the rows multiply it by 100 for display, so 0.01 appears as "< 1 %".
constexpr double kPollingCpuShareGoal = 0.01; // of wall time
// In megabytes of a million bytes, the unit megabytes() returns: 60 MB is about 58,594 kB of 1024
// bytes.
constexpr double kPeakMemoryMbGoal = 60.0;
constexpr double kStartupMsGoal = 300.0;
// Held against the slowest reconnect, not the median, so a single slow return is enough to miss
// it.
constexpr double kReconnectMsGoal = 1000.0; // device back to its first answer, while Auto polls
// Also held against the slowest of the measured cycles.
constexpr double kSilentCycleMsGoal = 1000.0;
// A wait sleeps until its deadline: a read in vain costs the CPU of a call or two, not its wait.
constexpr double kSilentReadCpuShareGoal = 0.01;
// Shared by the cycles and the summary rows: if wc takes 0.5 s, each command may take up to 2 s.
constexpr double kLogReadingRatioGoal = 4.0;   // velorin-log cycles, summary over wc -l, same file, cached
// In units of 1024 kB, because its row divides the peaks by 1024.0: 40 stands for 40,960 kB.
constexpr double kLogReadingMbGoal = 40.0;     // velorin-log's peak memory, whatever the log's size

// One line of the table. Only rows held against a goal fill the last two cells.
struct Row {
    // The empty defaults let a row be built from two texts alone; its goal and verdict cells then
    // print as blanks of the column's width.
    std::string figure, measured, goal = {}, verdict = {};
};

// Takes a copy because it sorts, so the caller's samples keep their order. An even count averages
// the two middle values: 1, 2, 3, 10 gives 2.5. An empty set gives 0, which callers have to tell
// apart from a real result.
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
    // The rank counts from 1 and is rounded up, so the result is a value that was really measured.
    // With 150 values at 0.99 it is ceil(148.5) = 149, index 148; with 50 values it is 50, which
    // is simply the largest.
    const double rank = std::ceil(std::clamp(fraction, 0.0, 1.0) * double(values.size()));
    // A fraction of 0 gives rank 0, and subtracting 1 from that as an unsigned number would wrap
    // round to a huge index.
    const std::size_t index = rank < 1.0 ? 0 : std::size_t(rank) - 1;
    return values[std::min(index, values.size() - 1)];
}

// The 0 for an empty set would meet any upper limit, so verdicts built on this test the vector for
// emptiness as well.
double largest(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// Rounds for display only. Verdicts compare the unrounded value, so a ratio of 1.504 prints as
// "1.50 ×" and still misses a goal of 1.50.
std::string fixed(double value, int decimals)
{
    // snprintf cuts the text at 63 characters and still terminates it, so an enormous value cannot
    // run past the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Takes an unsigned type, so an int passed here must not be negative or it would print as a huge
// number.
std::string count(std::size_t n)
{
    return std::to_string(n);
}

// Returns 0 instead of dividing by zero when the lower figure was not measured. Since 0 would look
// like an excellent ratio, the row 1 and row 2 verdicts ask for a value above 0 too.
double ratio(double over, double under)
{
    return under > 0 ? over / under : 0.0;
}

// Converts kB of 1024 bytes to megabytes of a million bytes: 50,000 kB becomes 51.2 MB.
double megabytes(long kb)
{
    return double(kb) * 1024.0 / 1e6;
}

std::string verdict(bool met)
{
    return met ? "PASS" : "MISS";
}

// The unit is appended as it stands, so it has to bring its own leading space, as " µs" does.
std::string medianAndP99(const std::vector<double> &values, int decimals, const char *unit)
{
    return fixed(median(values), decimals) + unit + " / " + fixed(percentile(values, 0.99), decimals) + unit;
}

// Starts with its own space and is empty for 0, so callers can append it to a label
// unconditionally.
std::string brokenNote(int broken)
{
    return broken ? " (" + std::to_string(broken) + " broken, left out)" : std::string();
}

// Kept as text because several row 2 labels embed it; the arithmetic uses kStartSampleCount
// itself.
const std::string kStartSamples = std::to_string(kStartSampleCount);

void addTurnaroundRows(std::vector<Row> &rows, const BenchFigures &f)
{
    const TurnaroundFigures &program = f.program, &reference = f.reference;
    // Divides one median by the other instead of pairing samples, so the two clients need not have
    // the same number of turnarounds.
    const double medians = ratio(median(program.turnaroundsUs), median(reference.turnaroundsUs));
    const double p99s = ratio(percentile(program.turnaroundsUs, 0.99), percentile(reference.turnaroundsUs, 0.99));
    rows.push_back({"1. Turnaround, sample to its acknowledgement, program (median / p99, " +
                        count(program.cycles) + " exchanges)" + brokenNote(program.brokenCycles),
                    medianAndP99(program.turnaroundsUs, 1, " µs")});
    rows.push_back({"1. Turnaround, reference C client (median / p99, " + count(reference.cycles) + " exchanges)" +
                        brokenNote(reference.brokenCycles),
                    medianAndP99(reference.turnaroundsUs, 1, " µs")});
    // Only the medians are held to the goal. Without samples on either side the ratio is 0, and
    // the test above 0 turns that into a MISS.
    rows.push_back({"1. Turnaround ratio, program / reference (medians; by turns of " + count(f.plan.turnBlock) +
                        " exchanges)",
                    fixed(medians, 2) + " ×", "≤ " + fixed(kTurnaroundRatioGoal, 2) + " ×",
                    verdict(medians > 0 && medians <= kTurnaroundRatioGoal)});
    // Two cells only: the p99 ratio is shown for information and cannot fail the report.
    rows.push_back({"1. Turnaround ratio, program / reference (p99s)", fixed(p99s, 2) + " ×"});
    rows.push_back({"1. Program's own work per sample, its read to its acknowledgement (median / p99)",
                    medianAndP99(program.workUs, 1, " µs")});
    rows.push_back({"1. CPU of the exchanging thread: program per Start cycle / reference per start exchange",
                    fixed(program.cpuMsPerExchange(), 2) + " ms / " + fixed(reference.cpuMsPerExchange(), 2) + " ms"});
}

void addPacedCycleRows(std::vector<Row> &rows, const BenchFigures &f)
{
    const CycleFigures &cycles = f.pacedCycles;
    const double cycleMs = median(cycles.cycleMs);
    // The limit is a computed constant while the cycle is a measured median, so 1.0 would mean
    // that the program and transport added nothing to the line's own time.
    const double cycleRatio = ratio(cycleMs, kLineLimitMs);
    rows.push_back({"2. Start cycle on the paced line (median, " + count(cycles.cycleMs.size()) + " cycles)" +
                        brokenNote(cycles.brokenCycles),
                    fixed(cycleMs, 2) + " ms"});
    rows.push_back({"2. Line's limit: " + fixed(kStartPauseMs, 0) + " ms + " + count(kLineLimitBytes) + " bytes × " +
                        count(kLineBitsPerByte) + " bits / " + count(kLineBaud) + " baud",
                    fixed(kLineLimitMs, 2) + " ms"});
    // Four decimals, because the goal leaves only one percent of room and two would hide most of
    // the difference.
    rows.push_back({"2. Cycle / line's limit", fixed(cycleRatio, 4), "≤ " + fixed(kCycleRatioGoal, 2),
                    verdict(cycleRatio > 0 && cycleRatio <= kCycleRatioGoal)});
    // The three medians are taken separately and need not add up to the median cycle. Cycles of
    // 1+5, 2+1 and 9+1 ms have a median of 6 ms, while the medians of their parts, 2 and 1, add up
    // to 3.
    rows.push_back({"2. Of a paced cycle: pause / line and device / program and transport (medians)",
                    fixed(median(cycles.pauseMs), 2) + " / " + fixed(median(cycles.deviceMs), 2) + " / " +
                        fixed(median(cycles.programMs), 2) + " ms"});
    rows.push_back({"2. Device's byte spacing in the burst (median; nominal " +
                        fixed(std::chrono::duration<double, std::micro>(devsim::DeviceSimulator::kBytePeriod).count(), 1) +
                        " µs)",
                    fixed(median(cycles.burstBytePeriodUs), 1) + " µs"});
    rows.push_back({"2. Of the program's part: the " + kStartSamples + " turnarounds, sample to acknowledgement (median)",
                    fixed(median(cycles.turnaroundsMs), 2) + " ms"});
    rows.push_back({"2. Program's own work per sample on the paced line (median / p99)",
                    medianAndP99(cycles.workUs, 1, " µs")});
    rows.push_back({"2. The reference client's " + kStartSamples + " turnarounds on the same paced line (median, " +
                        count(f.pacedReference.cycles) + " exchanges)",
                    fixed(median(f.pacedReference.exchangeSumsMs), 2) + " ms"});
    // Adds what a bare client's acknowledgements cost on the same line to the limit, so the ratio
    // below shows what the program costs beyond such a client.
    const double withTransportMs = kLineLimitMs + median(f.pacedReference.exchangeSumsMs);
    rows.push_back({"2. Cycle / (line's limit + the reference client's turnarounds: " + fixed(withTransportMs, 2) +
                        " ms)",
                    fixed(ratio(cycleMs, withTransportMs), 4)});
    // The loop leaves a trailing " / " on latencies and measured on purpose: the first row below
    // completes them with "none" and the bare line's cycle, the case without an adapter.
    std::string latencies, measured, perRead;
    for (int i = 0; i < 2; ++i) {
        const CycleFigures &through = f.adapterCycles[i];
        latencies += std::to_string(BenchFigures::kAdapterLatenciesMs[i]) + " ms / ";
        measured += fixed(median(through.cycleMs), 1) + " / ";
        // Spreads the extra cycle time evenly over the start samples: 40 ms more over 20 samples
        // would show as 2.00. It comes out negative if the adapter's median is below the bare
        // line's.
        perRead += (i ? " / " : "") + fixed((median(through.cycleMs) - cycleMs) / kStartSampleCount, 2);
        if (through.brokenCycles)
            perRead += " (" + std::to_string(through.brokenCycles) + " broken)";
    }
    rows.push_back({"2. Start cycle on the paced line through an FTDI-style adapter, latency timer " + latencies +
                        "none (medians, " + count(f.adapterCycles[0].cycleMs.size()) + " cycles each)",
                    measured + fixed(cycleMs, 1) + " ms"});
    // Here the list ends without "none", so substr drops the last three characters, the trailing "
    // / ". Changing the separator in the loop means changing this number.
    rows.push_back({"2. What the timer adds per acknowledged read, (cycle - bare line's) / " + kStartSamples + ", at " +
                        latencies.substr(0, latencies.size() - 3),
                    perRead + " ms"});
}

void addCpuRows(std::vector<Row> &rows, const BenchFigures &f)
{
    const CpuFigures &cpu = f.cpu;
    // Both values are per cycle, so their ratio is the share of one cycle spent computing: 3 ms of
    // CPU in a 300 ms cycle prints as 1.00 %.
    rows.push_back({"3. CPU per Start cycle (mean of " + count(cpu.cycles) + ", paced line)",
                    fixed(cpu.cpuMsPerCycle, 2) + " ms = " + fixed(100.0 * ratio(cpu.cpuMsPerCycle, cpu.wallMsPerCycle), 2) +
                        " % of its " + fixed(cpu.wallMsPerCycle, 1) + " ms"});
    rows.push_back({"3. CPU per Start cycle, user / kernel (getrusage)",
                    fixed(cpu.userMsPerCycle, 2) + " ms / " + fixed(cpu.systemMsPerCycle, 2) + " ms"});
    // The comparison is strict, in keeping with the "<" in the goal cell: a share of exactly one
    // percent misses.
    rows.push_back({"3. CPU while Auto polls (" + fixed(cpu.pollingSeconds, 1) + " s, " + count(cpu.pollingTicks) +
                        " ticks)",
                    fixed(100.0 * cpu.pollingCpuShare, 2) + " % of wall time",
                    "< " + fixed(100.0 * kPollingCpuShareGoal, 0) + " %", verdict(cpu.pollingCpuShare < kPollingCpuShareGoal)});
}

// Holds two different processes to the same goal. A peak of 0 kB counts as no reading and gives a
// MISS, not a perfect score.
void addMemoryRows(std::vector<Row> &rows, const BenchFigures &f)
{
    const std::string goal = "< " + fixed(kPeakMemoryMbGoal, 0) + " MB";
    const double velorinMb = megabytes(f.startup.velorinPeakKb);
    const double benchMb = megabytes(f.benchPeakKb);
    rows.push_back({"4. Peak resident memory, velorin process (VmHWM, window shown, port open)",
                    fixed(velorinMb, 1) + " MB", goal, verdict(velorinMb > 0 && velorinMb < kPeakMemoryMbGoal)});
    rows.push_back({"4. Peak resident memory, bench process after all its cycles (VmHWM)", fixed(benchMb, 1) + " MB",
                    goal, verdict(benchMb > 0 && benchMb < kPeakMemoryMbGoal)});
}

void addStartupRows(std::vector<Row> &rows, const BenchFigures &f)
{
    const std::string goal = "< " + fixed(kStartupMsGoal, 0) + " ms";
    const double portOpenMs = median(f.startup.velorinPortOpenMs);
    const double exposedMs = median(f.startup.probeExposedMs);
    // This one count labels all three rows, so the probe is expected to have run as often as
    // velorin.
    const std::string runs = count(f.startup.velorinPortOpenMs.size());
    rows.push_back({"4. Start-up to port open, velorin (median of " + runs + ")", fixed(portOpenMs, 1) + " ms", goal,
                    verdict(portOpenMs > 0 && portOpenMs < kStartupMsGoal)});
    rows.push_back({"4. Start-up to window shown, start-up probe (median of " + runs + ")", fixed(exposedMs, 1) + " ms",
                    goal, verdict(exposedMs > 0 && exposedMs < kStartupMsGoal)});
    rows.push_back({"4. Start-up to port chosen and opened, start-up probe (median of " + runs + ")",
                    fixed(median(f.startup.probeLoadedMs), 1) + " ms"});
}

// A replug without an answer adds no time to backMs, only to neverBack, so the median and maximum
// cover just the returns that happened. The verdict therefore requires neverBack to be 0: times of
// 300 and 1200 ms miss through the 1200, and so does a single device that stayed away.
void addReconnectRows(std::vector<Row> &rows, const BenchFigures &f)
{
    const ReconnectFigures &reconnects = f.reconnects;
    const double slowestMs = largest(reconnects.backMs);
    const int neverBack = reconnects.neverBack;
    rows.push_back({"5. Reconnect while Auto polls, " + std::to_string(kUnpluggedFor.count()) +
                        " ms unplugged: device back to its first answer (median / max of " + count(reconnects.backMs.size()) +
                        ")" + (neverBack ? " (" + std::to_string(neverBack) + " never back)" : std::string()),
                    fixed(median(reconnects.backMs), 1) + " ms / " + fixed(slowestMs, 1) + " ms",
                    "≤ " + fixed(kReconnectMsGoal, 0) + " ms",
                    verdict(!reconnects.backMs.empty() && neverBack == 0 && slowestMs <= kReconnectMsGoal)});
}

void addRecordRows(std::vector<Row> &rows, const BenchFigures &f)
{
    const RecordFigures &r = f.record;
    // Compares with the reference client's turnarounds from row 1, not with the record switched
    // off, so the program has to meet the same goal while recording.
    const double onRatio = ratio(median(r.turnaroundOnUs), median(f.reference.turnaroundsUs));
    rows.push_back({"6. Turnaround with the record off / on, medians (over the reference client)",
                    fixed(median(r.turnaroundOffUs), 1) + " µs / " + fixed(median(r.turnaroundOnUs), 1) +
                        " µs (on: " + fixed(onRatio, 2) + " ×)",
                    "≤ " + fixed(kTurnaroundRatioGoal, 1) + " ×",
                    verdict(!r.turnaroundOnUs.empty() && onRatio <= kTurnaroundRatioGoal)});
    // The check on recordLines makes sure that something was recorded; otherwise the "on" figure
    // would only be a second measurement with the record off.
    rows.push_back({"6. CPU while Auto polls with the record off / on (" + fixed(r.pollingSeconds, 1) + " s each)",
                    fixed(100.0 * r.pollingCpuShareOff, 2) + " % / " + fixed(100.0 * r.pollingCpuShareOn, 2) +
                        " % of wall time (" + std::to_string(r.recordLines) + " lines, " +
                        std::to_string(r.recordBytes) + " bytes recorded)",
                    "< " + fixed(100.0 * kPollingCpuShareGoal, 0) + " %",
                    verdict(r.recordLines > 0 && r.pollingCpuShareOn < kPollingCpuShareGoal)});
}

void addHonestLineRows(std::vector<Row> &rows, const BenchFigures &f)
{
    const HonestLineFigures &h = f.honestLine;
    // The slowest cycle decides the verdict, so a good median cannot hide one long wait.
    const double slowestSilentMs = largest(h.silentCycleMs);
    rows.push_back({"7. Silent device: Start cycle duration (median / max of " + count(h.silentCycleMs.size()) + ")",
                    fixed(median(h.silentCycleMs), 1) + " ms / " + fixed(slowestSilentMs, 1) + " ms",
                    "≤ " + fixed(kSilentCycleMsGoal, 0) + " ms",
                    verdict(!h.silentCycleMs.empty() && slowestSilentMs <= kSilentCycleMsGoal)});
    // User and kernel time are added before judging, since a busy wait could spend its time in
    // either.
    const double silentCpuMs = h.silentReadsUserMs + h.silentReadsSystemMs;
    const double silentCpuShare = ratio(silentCpuMs, h.silentReadsWallMs);
    // The share is CPU time over the time the reads took: 2 ms over 1000 ms is 0.20 %. With no
    // reads the ratio would be 0 and pass, hence the test on silentReads.
    rows.push_back({"7. Silent device: CPU of its reads in vain, user + kernel (" + count(h.silentReads) + " reads of " +
                        std::to_string(h.silentReadWaitMs) + " ms each)",
                    fixed(h.silentReadsUserMs, 1) + " + " + fixed(h.silentReadsSystemMs, 1) + " ms = " +
                        fixed(100.0 * silentCpuShare, 2) + " % of the " + fixed(h.silentReadsWallMs, 0) + " ms they took",
                    "< " + fixed(100.0 * kSilentReadCpuShareGoal, 0) + " %",
                    verdict(h.silentReads > 0 && silentCpuShare < kSilentReadCpuShareGoal)});
    // Shows the first and last entries as the range, which is right only while the sweep is stored
    // in ascending order.
    const std::string swept = h.sweptLatenessMs.empty() ? std::string("nothing")
        : fixed(h.sweptLatenessMs.front(), 0) + " to " + fixed(h.sweptLatenessMs.back(), 0) + " ms";
    // A negative firstDishonestLatenessMs means that no swept lateness gave a wrong value. The
    // largest honest one is then only a lower bound, hence the "≥"; otherwise the first failing
    // lateness is printed beside it.
    rows.push_back({"7. Largest lateness that never gives another position's value (one start sample late, device answering after " +
                        fixed(h.deviceLatencyMs, 0) + " ms; swept " + swept + ")",
                    h.firstDishonestLatenessMs < 0 ? "≥ " + fixed(h.largestHonestLatenessMs, 0) + " ms (none did)"
                                                   : fixed(h.largestHonestLatenessMs, 0) + " ms (" +
                                                         fixed(h.firstDishonestLatenessMs, 0) + " ms did)"});
}

void addLogReadingRows(std::vector<Row> &rows, const BenchFigures &f)
{
    const LogReadingFigures &l = f.logReading;
    // Dividing by wc's time on the same file takes most of the disk's and machine's speed out of
    // the figure.
    const double readingRatio = ratio(l.cyclesSeconds, l.wcSeconds);
    // Requires at least one exchange row, so a log from which nothing was read cannot pass for
    // being quick.
    rows.push_back({"8. Reading a line log back: velorin-log cycles -o /dev/null / wc -l, " + fixed(l.bytes / 1048576.0, 0) +
                        " MB (" + std::to_string(l.lines) + " lines, " + std::to_string(l.rows) + " exchanges)",
                    fixed(l.cyclesSeconds, 2) + " s / " + fixed(l.wcSeconds, 2) + " s (" + fixed(readingRatio, 1) + " ×)",
                    "≤ " + fixed(kLogReadingRatioGoal, 0) + " ×", verdict(l.rows > 0 && readingRatio <= kLogReadingRatioGoal)});
    const double summaryRatio = ratio(l.summarySeconds, l.wcSeconds);
    rows.push_back({"8. The same log: velorin-log summary > /dev/null / wc -l",
                    fixed(l.summarySeconds, 2) + " s / " + fixed(l.wcSeconds, 2) + " s (" + fixed(summaryRatio, 1) + " ×)",
                    "≤ " + fixed(kLogReadingRatioGoal, 0) + " ×", verdict(l.rows > 0 && summaryRatio <= kLogReadingRatioGoal)});
    // One verdict covers both commands: the larger peak has to stay below the goal, and a peak of
    // 0 on either side counts as not measured.
    const long peakKb = std::max(l.cyclesPeakKb, l.summaryPeakKb);
    rows.push_back({"8. Peak memory of velorin-log cycles / summary on that log (VmHWM)",
                    fixed(l.cyclesPeakKb / 1024.0, 1) + " MB / " + fixed(l.summaryPeakKb / 1024.0, 1) + " MB",
                    "< " + fixed(kLogReadingMbGoal, 0) + " MB",
                    verdict(l.cyclesPeakKb > 0 && l.summaryPeakKb > 0 && peakKb / 1024.0 < kLogReadingMbGoal)});
}

void addReplayRows(std::vector<Row> &rows, const BenchFigures &f)
{
    const ReplayFigures &p = f.replay;
    // Passes only if the whole recording was reproduced. measureReplay compares exchanges by
    // position, so one missing early in the replay can also spoil the matches after it.
    rows.push_back({"9. Replay fidelity: exchanges replayed with the recorded values and -1s / recorded (" +
                        count(std::size_t(p.spoiledRecorded)) + " of them spoiled, a pulled cable among them)",
                    count(std::size_t(p.identical)) + " / " + count(std::size_t(p.exchanges)), "all",
                    verdict(p.exchanges > 0 && p.identical == p.exchanges)});
    // The minutes are the session's nominal length at the operator's pace, not a measured time:
    // 120 exchanges at 5 s each give 10 min.
    rows.push_back({"9. Replay at --speed max / the program's own pace on a live simulator, same clicks back to back (" +
                        fixed(p.exchanges * p.clickEverySeconds / 60.0, 0) + " min of a click every " +
                        fixed(p.clickEverySeconds, 0) + " s)",
                    fixed(p.replaySeconds, 1) + " s / " + fixed(p.liveSeconds, 1) + " s = " +
                        fixed(ratio(p.replaySeconds, p.liveSeconds), 2) + " ×"});
}

void addWindowsLibraryRows(std::vector<Row> &rows, const BenchFigures &f)
{
    const WindowsLibraryFigures &w = f.windowsLibrary;
    // A non-empty text is the reason why there are no figures. It takes the place of the whole
    // group, so the report says why instead of showing zeros.
    if (!w.notMeasured.empty()) {
        rows.push_back({"10. Windows library (ELEXS.dll) under Wine", "not measured: " + w.notMeasured});
        return;
    }
    rows.push_back({"10. Turnaround, sample to its acknowledgement, Windows library under Wine / Linux library (medians, " +
                        count(std::size_t(w.windowsCycles)) + " and " + count(std::size_t(w.linuxCycles)) +
                        " exchanges by turns" + brokenNote(w.brokenCycles) + ")",
                    fixed(median(w.windowsTurnaroundsUs), 1) + " µs / " + fixed(median(w.linuxTurnaroundsUs), 1) + " µs = " +
                        fixed(ratio(median(w.windowsTurnaroundsUs), median(w.linuxTurnaroundsUs)), 2) + " ×"});
    rows.push_back({"10. Turnaround p99, Windows under Wine / Linux",
                    fixed(percentile(w.windowsTurnaroundsUs, 0.99), 1) + " µs / " +
                        fixed(percentile(w.linuxTurnaroundsUs, 0.99), 1) + " µs"});
    rows.push_back({"10. Start cycle as the calls program timed it, Windows under Wine / Linux (medians)",
                    fixed(median(w.windowsCycleMs), 1) + " ms / " + fixed(median(w.linuxCycleMs), 1) + " ms"});
    // The plain client can be missing on its own; only its comparison is replaced by the reason,
    // and the rows after it still appear.
    if (!w.referenceNotMeasured.empty()) {
        rows.push_back({"10. Turnaround under Wine, ELEXS.dll / a plain Win32 client", "not measured: " + w.referenceNotMeasured});
    } else {
        const double dll = median(w.windowsTurnaroundsUs), plain = median(w.referenceTurnaroundsUs);
        rows.push_back({"10. Turnaround under Wine, a plain Win32 client, timeouts set once, ReadFile / WriteFile (median / p99, " +
                            count(std::size_t(w.referenceExchanges)) + " exchanges by turns)",
                        medianAndP99(w.referenceTurnaroundsUs, 1, " µs")});
        rows.push_back({"10. Turnaround under Wine, ELEXS.dll / the plain Win32 client (medians)", fixed(ratio(dll, plain), 2) + " ×"});
    }
    // Separators go in front of every entry but the first, so nothing needs trimming. The measured
    // pairs are split by "; " because each pair already contains a " / ".
    std::string latencies, measured;
    for (int i = 0; i < 2; ++i) {
        latencies += (i ? " / " : "") + std::to_string(WindowsLibraryFigures::kAdapterLatenciesMs[i]) + " ms";
        measured += (i ? "; " : "") + fixed(median(w.windowsAdapterCycleMs[i]), 1) + " ms / " +
                    fixed(median(w.linuxAdapterCycleMs[i]), 1) + " ms";
    }
    rows.push_back({"10. Start cycle through an FTDI-style adapter, latency timer " + latencies +
                        ", Windows under Wine / Linux (medians of " + count(w.windowsAdapterCycleMs[0].size()) + ")",
                    measured});
    // The maximum stands beside the median because a few overlong delays would not show in the
    // median.
    rows.push_back({"10. DELAY 1, Windows under Wine / Linux (median / max of " + count(w.windowsDelayMs.size()) +
                        "; Windows itself may give coarser)",
                    fixed(median(w.windowsDelayMs), 2) + " / " + fixed(largest(w.windowsDelayMs), 2) + " ms; " +
                        fixed(median(w.linuxDelayMs), 2) + " / " + fixed(largest(w.linuxDelayMs), 2) + " ms"});
}

// Widths count characters: the texts hold a few multi-byte ones (µ, ×, ≤).
std::size_t shownWidth(const std::string &text)
{
    // Counts the bytes that are not UTF-8 continuation bytes, which have the form 10xxxxxx. "≤"
    // takes three bytes and counts as 1, so " µs" is 3 wide although it holds 4 bytes.
    std::size_t shown = 0;
    for (unsigned char c : text)
        shown += (c & 0xC0) != 0x80;
    return shown;
}

// Works in two passes, since a column's width is known only after every row has been seen. Texts
// are inserted as they are, so a cell must not contain a "|" or a line break.
std::string markdown(const std::string &preamble, const std::vector<Row> &rows)
{
    const Row header{"Figure", "Measured", "Goal", "Verdict"};
    std::size_t widths[4] = {0, 0, 0, 0};
    for (const Row &row : rows) {
        // Measures the header together with the rows, so that a column of short or empty cells is
        // still as wide as its title.
        for (const Row *r : {&header, &row}) {
            widths[0] = std::max(widths[0], shownWidth(r->figure));
            widths[1] = std::max(widths[1], shownWidth(r->measured));
            widths[2] = std::max(widths[2], shownWidth(r->goal));
            widths[3] = std::max(widths[3], shownWidth(r->verdict));
        }
    }
    auto cell = [](const std::string &text, std::size_t width) {
        // The min keeps the unsigned subtraction from wrapping when a text is wider than its
        // column, as the header is when there are no rows and the widths are still 0.
        return " " + text + std::string(width - std::min(width, shownWidth(text)), ' ') + " |";
    };
    auto line = [&](const Row &row) {
        return "|" + cell(row.figure, widths[0]) + cell(row.measured, widths[1]) + cell(row.goal, widths[2]) +
               cell(row.verdict, widths[3]) + "\n";
    };
    std::string out = "## Velorin bench: the program's own cost beside the " + count(kLineBaud) + "-baud line\n\n";
    if (!preamble.empty())
        out += preamble + "\n\n";
    // The header line already ends in a line break, so the added "|" opens the dashed line that
    // Markdown needs below it.
    out += line(header) + "|";
    // Two dashes more than the width, for the space on each side of a cell's text: a width of 4
    // gives 6 dashes.
    for (std::size_t width : widths)
        out += std::string(width + 2, '-') + "|";
    out += "\n";
    for (const Row &row : rows)
        out += line(row);
    out += "\nWhat each figure is, and how its goal was read: bench/RESULTS.md.\n";
    return out;
}

} // namespace

// The order of these calls is the order of the table. The group numbers are written inside the row
// texts, so moving a call does not renumber anything.
std::string reportText(const BenchFigures &figures, const std::string &preamble)
{
    std::vector<Row> rows;
    addTurnaroundRows(rows, figures);
    addPacedCycleRows(rows, figures);
    addCpuRows(rows, figures);
    addMemoryRows(rows, figures);
    addStartupRows(rows, figures);
    addReconnectRows(rows, figures);
    addRecordRows(rows, figures);
    addHonestLineRows(rows, figures);
    addLogReadingRows(rows, figures);
    addReplayRows(rows, figures);
    addWindowsLibraryRows(rows, figures);
    return markdown(preamble, rows);
}
