// A device that talks too much: stray bytes after each answer and floods of hundreds of bytes
// nobody asked for. The program reads exactly what each exchange reads, sends exactly what each
// exchange sends, never waits for a byte, and holds no more memory after hundreds of refreshes.
#include "ExchangeCalls.h"
#include "LiveRig.h"
#include "RobustnessSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace std::chrono_literals;

namespace {

// The library's calls as its trace file lists them, "ROUTINE[ argument]" each, results left off;
// waitedInVain counts the reads that came back empty after waiting (at least half the default
// read wait of 100 ms until the next line: unasked bytes inside an exchange make the rest of it
// give -1 at once, which holds nobody), staleDrops the times unasked input was dropped before a
// command (those lines are not calls and are left out).
QStringList tracedCalls(const QString &path, int &waitedInVain, int &staleDrops)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList calls;
    waitedInVain = 0;
    staleDrops = 0;
    double emptyReadAt = -1; // the start of the last call, when it was a read that gave -1
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const double at = QString::fromLatin1(line).section(QLatin1Char(' '), 0, 0).toDouble();
        QString call = QString::fromLatin1(line).section(QLatin1Char(' '), 1);
        // Only the exchange's own next call tells how long the read took: a press comes later.
        const bool sameExchange = call.startsWith(QLatin1String("READBYTE")) || call == QLatin1String("SENDBYTE 0");
        if (emptyReadAt >= 0 && sameExchange && at - emptyReadAt >= 0.05)
            ++waitedInVain;
        if (call.startsWith(QLatin1String("STALE "))) {
            ++staleDrops;
            continue;
        }
        emptyReadAt = -1;
        const int result = call.indexOf(QLatin1String(" -> "));
        if (result >= 0) {
            if (call.mid(result + 4) == QLatin1String("-1"))
                emptyReadAt = at;
            call.truncate(result);
        }
        calls << call;
    }
    return calls;
}

} // namespace

class NoisyDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void eachExchangeReadsAndSendsExactlyItsCount();
    void memoryStaysFlatOverManyRefreshes();
};

void NoisyDeviceTest::eachExchangeReadsAndSendsExactlyItsCount()
{
    QTemporaryDir folder;
    const QString tracePath = folder.filePath(QStringLiteral("trace"));
    qputenv("ELEXS_TRACE", tracePath.toLocal8Bit());
    LiveRig rig;
    rig.com4->setGarbage(true, true);
    // Opening flushes what came before; the flood below comes after, unasked.
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    const std::size_t quiet = rig.com4->sentCount();
    QTRY_VERIFY_WITH_TIMEOUT(rig.com4->sentCount() >= quiet + 200, 3000);
    QVERIFY(QFile::resize(tracePath, 0));

    QStringList expected;
    QPushButton *const start = w.startButton();
    for (QPushButton *pressed : {start, w.cropButton(CROP_BARLEY), w.cropButton(CROP_PEA), start,
                                 w.cropButton(CROP_WHEAT)}) {
        const qint64 ms = msTaken([&] { rig.click(pressed); });
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1 held the window %2 ms").arg(pressed->objectName()).arg(ms)));
        expected += pressed == start                     ? startCycleCalls()
                  : pressed == w.cropButton(CROP_BARLEY) ? cropCalls(CROP_BARLEY)
                  : pressed == w.cropButton(CROP_PEA)    ? cropCalls(CROP_PEA)
                                                         : cropCalls(CROP_WHEAT);
        // Unasked bytes pile up on the line between the presses (no events served meanwhile:
        // the crop buttons switched polling on, and its cycles are not counted here).
        std::this_thread::sleep_for(300ms);
    }
    w.pollTimer()->stop();
    qunsetenv("ELEXS_TRACE");

    int waitedInVain = -1;
    int staleDrops = 0;
    QCOMPARE(tracedCalls(tracePath, waitedInVain, staleDrops), expected);
    QCOMPARE(waitedInVain, 0);
    QVERIFY(staleDrops > 0);
    ExchangeCounts counts;
    QVERIFY2(splitIntoExchanges(rig.com4->receivedValues(), counts), "the device got more or less than whole exchanges");
    QCOMPARE(counts.startCycles, 2);
    QCOMPARE(counts.cropCommands, 3);
}

void NoisyDeviceTest::memoryStaysFlatOverManyRefreshes()
{
    LiveRig rig;
    rig.com4->setGarbage(true, true);
    rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));

    ExchangeCounts counts;
    QVERIFY2(pressCropButtons(rig, 100, counts), "the device got more or less than whole exchanges");
    const long before = residentKiB();
    QVERIFY2(pressCropButtons(rig, 400, counts), "the device got more or less than whole exchanges");
    const long after = residentKiB();
    QCOMPARE(counts.cropCommands, 500);
    if (!kResidentMemoryIsMeaningful)
        QSKIP("resident memory says nothing under AddressSanitizer; LeakSanitizer checks for leaks");
    QVERIFY(before > 0);
    QVERIFY2(after - before < 2048, qPrintable(QStringLiteral("grew %1 KiB").arg(after - before)));
}

QTEST_MAIN(NoisyDeviceTest)
#include "test_noisy_device.moc"
