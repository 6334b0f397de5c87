// The cases of a Start cycle whose device is late with a sample or loses one, shared by the
// Linux library's test and the Windows library's, which must read them alike.
#pragma once

#include "DeviceTraffic.h"

#include <QByteArray>
#include <QTest>

#include <cstdint>
#include <initializer_list>
#include <vector>

// The read wait of these tests: wide enough above the slowest latency (80 ms) that a busy
// machine cannot push an answer past it. A loaded machine holds up the simulator's thread or the
// terminal's delivery by tens of milliseconds (seen: over 70 ms, an answer at 80 ms read as none
// at 150 ms), so the margin is hundreds.
constexpr int kReadWaitMs = 400;

enum class Fault { Late, Lost };
Q_DECLARE_METATYPE(Fault)

// Values that tell the positions of three cycles in a row apart.
inline std::vector<uint8_t> distinctValues()
{
    std::vector<uint8_t> values;
    for (int i = 1; i <= 3 * kStartCycleSampleCount; ++i)
        values.push_back(uint8_t(i));
    return values;
}

// The rows of a lateOrLostStartSample_data(): each fault at each of the device's latencies.
inline void addLateOrLostStartSampleRows(std::initializer_list<int> latencies)
{
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("lateByMs");
    QTest::addColumn<bool>("nextReadsAll"); // the cycle that follows at once
    // Sample 0 comes between one read wait and two after its command, whatever the latency: its
    // read waits in vain, and it comes while the next cycle's opening drain waits a read wait for
    // quiet, which begins a read wait after that command; each side 200 ms off at 80 ms, at
    // least 120 ms at the others. Sample 15 is held up past the whole next cycle (its drain, the
    // 200 ms wake-up pause), so that only a cycle after an idle moment can read all.
    for (const int latency : latencies) {
        const QByteArray at = QByteArray::number(latency) + " ms: ";
        QTest::newRow(at + "sample 0 late by 520 ms") << latency << Fault::Late << 0 << 520 << true;
        QTest::newRow(at + "sample 15 late by 2 s") << latency << Fault::Late << 15 << 2000 << false;
        QTest::newRow(at + "sample 7 lost") << latency << Fault::Lost << 7 << 0 << true;
        QTest::newRow(at + "sample 22 lost") << latency << Fault::Lost << 22 << 0 << true;
    }
}
