// A long day at the machine: ten thousand crop refreshes through the real window, with Auto's
// cycles in between and the port opened afresh now and then. Every exchange reaches the device
// whole, and the program holds no more descriptors or memory at the end than after warming up.
#include "LiveRig.h"
#include "RobustnessSupport.h"

using namespace std::chrono_literals;

class EnduranceTest : public QObject {
    Q_OBJECT

private slots:
    void tenThousandRefreshesHoldNoMoreThanTheFirst();
};

void EnduranceTest::tenThousandRefreshesHoldNoMoreThanTheFirst()
{
    constexpr int kRefreshes = 10000;
    constexpr int kReopenEvery = 1000;

    LiveRig rig;
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    rig.com4->useConstant(252);

    // The operator unchecks and checks COM4: the port is closed and opened again.
    auto reopen = [&] {
        rig.click(w.com4Box());
        rig.click(w.com4Box());
        return w.checkState(ComBox::Com4) == Qt::Checked;
    };

    ExchangeCounts counts;
    QVERIFY2(pressCropButtons(rig, 500, counts), "the device got more or less than whole exchanges");
    QVERIFY(reopen());
    const int descriptors = openDescriptorCount();
    const long resident = residentKiB();

    QElapsedTimer clock;
    clock.start();
    for (int done = 0; done < kRefreshes; done += kReopenEvery) {
        QVERIFY2(pressCropButtons(rig, kReopenEvery, counts),
                 qPrintable(QStringLiteral("after %1 refreshes the device got more or less than whole exchanges").arg(done)));
        QVERIFY(reopen());
    }
    const qint64 ms = clock.elapsed();
    qInfo("%d refreshes and %d Start cycles in %lld ms", kRefreshes, counts.startCycles, ms);

    QCOMPARE(counts.cropCommands, 500 + kRefreshes);
    QCOMPARE(rig.messages, QStringList());
    QCOMPARE(w.leftReadout()->text(), QStringLiteral("504.000"));
    QCOMPARE(w.rightReadout()->text(), QStringLiteral("252.000"));
    QCOMPARE(rig.com4->lineSettings()->stopBits, 1);

    // A descriptor or two may come and go with the window system; one per refresh or per open
    // would be thousands.
    const int descriptorsNow = openDescriptorCount();
    QVERIFY2(descriptorsNow <= descriptors + 2,
             qPrintable(QStringLiteral("%1 descriptors open, %2 after warming up").arg(descriptorsNow).arg(descriptors)));
    if (!kResidentMemoryIsMeaningful)
        QSKIP("resident memory says nothing under AddressSanitizer; LeakSanitizer checks for leaks");
    const long residentNow = residentKiB();
    qInfo("resident memory %ld KiB, %ld KiB after warming up", residentNow, resident);
    QVERIFY2(residentNow - resident < 2048,
             qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(residentNow - resident)));
}

QTEST_MAIN(EnduranceTest)
#include "test_endurance.moc"
