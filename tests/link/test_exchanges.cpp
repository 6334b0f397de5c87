// The three exchanges with the device, call by call, including what the line cannot show:
// TIMEINIT and the pause, and that the caller's per-sample work runs between a read and the
// acknowledge that follows it.
#include "DeviceProtocol.h"
#include "ExchangeCalls.h"
#include "RecordingLink.h"

#include <QtTest>

class ExchangesTest : public QObject {
    Q_OBJECT

private slots:
    void startExchange();
    void burstExchange();
    void cropExchange_data();
    void cropExchange();
};

void ExchangesTest::startExchange()
{
    RecordingLink link;
    for (int16_t v = 100; v < 100 + kStartSampleCount; ++v)
        link.pendingReads.push_back(v);

    QList<QPair<int, int>> seen;
    runStartExchange(link, [&](int position, int16_t value) {
        seen.append({position, value});
        link.calls << QStringLiteral("work %1").arg(position);
    });

    QStringList expected{"TIMEINIT", sendCall(CMD_START), "DELAY 200", sendCall(CMD_START)};
    for (int p = 0; p < kStartSampleCount; ++p)
        expected << "READBYTE" << QStringLiteral("work %1").arg(p) << sendCall(CMD_ACK);
    QCOMPARE(link.calls, expected);
    QCOMPARE(seen.size(), kStartSampleCount);
    QCOMPARE(seen.first(), qMakePair(0, 100));
    QCOMPARE(seen.last(), qMakePair(kStartSampleCount - 1, 100 + kStartSampleCount - 1));
}

void ExchangesTest::burstExchange()
{
    RecordingLink link;
    link.pendingReads = {5, -1, 300};  // whatever comes is handed on, no byte included

    QList<QPair<int, int>> seen;
    runBurstExchange(link, [&](int position, int16_t value) { seen.append({position, value}); });

    QCOMPARE(link.calls, burstCalls());
    QCOMPARE(seen.size(), kBurstSampleCount);
    QCOMPARE(seen[0], qMakePair(1, 5));
    QCOMPARE(seen[1], qMakePair(2, -1));
    QCOMPARE(seen[2], qMakePair(3, 300));
    QCOMPARE(seen.last(), qMakePair(kBurstSampleCount, -1));
}

void ExchangesTest::cropExchange_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("barley") << int(CROP_BARLEY);
    QTest::newRow("wheat") << int(CROP_WHEAT);
    QTest::newRow("rye") << int(CROP_RYE);
    QTest::newRow("oats") << int(CROP_OATS);
    QTest::newRow("pea") << int(CROP_PEA);
}

void ExchangesTest::cropExchange()
{
    QFETCH(int, code);
    RecordingLink link;
    runCropExchange(link, CropCode(code));
    QCOMPARE(link.calls, repeated({sendCall(code)}, kCropRepeatCount));
}

QTEST_GUILESS_MAIN(ExchangesTest)
#include "test_exchanges.moc"
