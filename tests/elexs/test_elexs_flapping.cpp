// What standard error hears of a line that keeps coming and going, on a clock of the test's own:
// the first loss and return in full, then one summary a minute at most, and after a quiet
// minute the next loss in full again.
#include "flapping.h"

#include <QTest>

namespace {

constexpr int64_t kSecond = 1000000000;

} // namespace

class TestElexsFlapping : public QObject {
    Q_OBJECT

private slots:
    void firstLossAndReturnThenOneSummaryAMinute()
    {
        elexs_flapping flapping;
        elexs_flapping_reset(&flapping);
        QVERIFY(elexs_flapping_lost(&flapping, 0));
        QVERIFY(elexs_flapping_back(&flapping));
        // A replug every 0.3 s for the rest of the minute: nothing told, then one summary.
        int told = 0;
        int64_t now = 0;
        for (int flap = 0; flap < 37; ++flap) {
            now += kSecond * 3 / 10;
            told += elexs_flapping_summary(&flapping, now) > 0;
            told += elexs_flapping_lost(&flapping, now);
            told += elexs_flapping_back(&flapping);
        }
        QCOMPARE(told, 0);
        QCOMPARE(elexs_flapping_summary(&flapping, 59 * kSecond), 0);
        QCOMPARE(elexs_flapping_summary(&flapping, 60 * kSecond), 37);
        QCOMPARE(elexs_flapping_summary(&flapping, 61 * kSecond), 0);

        // Still flapping in the next minute: counted again, summed up a minute after the last.
        QVERIFY(!elexs_flapping_lost(&flapping, 70 * kSecond));
        QVERIFY(!elexs_flapping_back(&flapping));
        QCOMPARE(elexs_flapping_summary(&flapping, 119 * kSecond), 0);
        QCOMPARE(elexs_flapping_summary(&flapping, 120 * kSecond), 1);

        // A quiet minute after that: the next loss is news again.
        QCOMPARE(elexs_flapping_summary(&flapping, 181 * kSecond), 0);
        QVERIFY(elexs_flapping_lost(&flapping, 200 * kSecond));
        QVERIFY(elexs_flapping_back(&flapping));
    }

    // A line lost for good after its first loss: its return, however late, is told.
    void longLossIsToldWithItsReturn()
    {
        elexs_flapping flapping;
        elexs_flapping_reset(&flapping);
        QVERIFY(elexs_flapping_lost(&flapping, 0));
        QCOMPARE(elexs_flapping_summary(&flapping, 300 * kSecond), 0);
        QVERIFY(elexs_flapping_back(&flapping));
    }
};

QTEST_GUILESS_MAIN(TestElexsFlapping)
#include "test_elexs_flapping.moc"
