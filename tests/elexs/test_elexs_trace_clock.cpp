// The CLOCK lines of the line log, driven at chosen monotonic instants: the library's line
// writer compiled into the test, since a real minute of silence has no place in a test.
#include "ScopedEnv.h"
#include "TestFiles.h"
#include "trace.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace {

int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QDateTime clockOf(const QString &line)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^\\d+\\.\\d{6} CLOCK (\\S+)$")).match(line);
    return match.hasMatch() ? QDateTime::fromString(match.captured(1), Qt::ISODateWithMs) : QDateTime();
}

} // namespace

class TestElexsTraceClock : public QObject {
    Q_OBJECT

private slots:
    // The first line of a file, and again before a line a minute or more after the one before
    // it; each stamped with the seconds of the line it goes before, and the wall clock of that
    // instant, so that the two clocks map one onto the other.
    void aClockLineBeginsTheFileAndFollowsAMinuteOfSilence()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("line.trace"));
        ScopedEnv trace("ELEXS_TRACE", path.toLocal8Bit());
        elexs_trace_refresh();

        const int64_t start = monotonicNs() - 120LL * 1000000000; // two minutes ago
        const QDateTime wallStart = QDateTime::currentDateTime().addSecs(-120);
        const int64_t second = 1000000000;
        elexs_trace_call(start, "TIMEINIT", nullptr, nullptr);
        elexs_trace(start + second / 2, "STALE", "3", nullptr);
        elexs_trace_call(start + second / 4, "SENDBYTE", "1", nullptr);
        elexs_trace_call(start + 59 * second, "TIMEINIT", nullptr, nullptr);
        elexs_trace_call(start + 119 * second, "TIMEINIT", nullptr, nullptr);
        {
            ScopedEnv noTrace("ELEXS_TRACE", QByteArray());
            elexs_trace_refresh();
        }

        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 7);
        QVERIFY(clockOf(lines[0]).isValid());
        QCOMPARE(lines[0].section(QLatin1Char(' '), 0, 0), lines[1].section(QLatin1Char(' '), 0, 0));
        QCOMPARE(lines[1].section(QLatin1Char(' '), 1), QStringLiteral("TIMEINIT"));
        // The event of the second call follows that call's line, although it was told first.
        QCOMPARE(lines[2].section(QLatin1Char(' '), 1), QStringLiteral("SENDBYTE 1"));
        QCOMPARE(lines[3].section(QLatin1Char(' '), 1), QStringLiteral("STALE 3"));
        QCOMPARE(lines[4].section(QLatin1Char(' '), 1), QStringLiteral("TIMEINIT")); // 58.5 s later
        QVERIFY2(clockOf(lines[5]).isValid(), qPrintable(lines[5]));                  // 60 s later
        QCOMPARE(lines[5].section(QLatin1Char(' '), 0, 0), lines[6].section(QLatin1Char(' '), 0, 0));
        QVERIFY(std::abs(clockOf(lines[0]).msecsTo(wallStart)) < 2000);
        QVERIFY(std::abs(clockOf(lines[0]).msecsTo(clockOf(lines[5])) - 119000) < 50);
    }
};

QTEST_GUILESS_MAIN(TestElexsTraceClock)
#include "test_elexs_trace_clock.moc"
