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
// machine cannot push an answer past it.
constexpr int kReadWaitMs = 150;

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
    for (const int latency : latencies) {
        const QByteArray at = QByteArray::number(latency) + " ms: ";
        QTest::newRow(at + "sample 0 late by 200 ms") << latency << Fault::Late << 0 << 200 << true;
        QTest::newRow(at + "sample 15 late by 1 s") << latency << Fault::Late << 15 << 1000 << false;
        QTest::newRow(at + "sample 7 lost") << latency << Fault::Lost << 7 << 0 << true;
        QTest::newRow(at + "sample 22 lost") << latency << Fault::Lost << 22 << 0 << true;
    }
}
