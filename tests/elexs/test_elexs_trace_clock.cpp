// The CLOCK lines of the line log, driven at chosen monotonic instants: the library's line
// writer compiled into the test, since a real minute of silence has no place in a test. The
// wall clock it reads can be moved (the link wraps clock_gettime for the writer's objects
// only): setting the machine's own clock is no test's business.
#include "ScopedEnv.h"
#include "TestFiles.h"
#include "trace.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <ctime>

namespace {

// How far the wall clock that the line writer reads is set from the real one.
int64_t wallShiftNs = 0;

} // namespace

extern "C" int __real_clock_gettime(clockid_t clock, struct timespec *at);
extern "C" int __wrap_clock_gettime(clockid_t clock, struct timespec *at)
{
    const int result = __real_clock_gettime(clock, at);
    if (result == 0 && clock == CLOCK_REALTIME && wallShiftNs != 0) {
        const int64_t ns = int64_t(at->tv_sec) * 1000000000 + at->tv_nsec + wallShiftNs;
        at->tv_sec = time_t(ns / 1000000000);
        at->tv_nsec = long(ns % 1000000000);
    }
    return result;
}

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

QStringList clockLines(const QStringList &lines)
{
    QStringList clocks;
    for (const QString &line : lines) {
        if (clockOf(line).isValid())
            clocks << line;
    }
    return clocks;
}

// Traces into a file of the folder while it lives; stops tracing at its end.
struct TraceFile {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("line.trace"));
    ScopedEnv trace{"ELEXS_TRACE", path.toLocal8Bit()};
    TraceFile() { elexs_trace_refresh(); }
    ~TraceFile()
    {
        ScopedEnv noTrace("ELEXS_TRACE", QByteArray());
        elexs_trace_refresh();
    }
};

// A time zone whose summer time begins at the whole second after next on the real clock (an
// hour ahead, as in spring) and ends a day later: "STD0DST-1,<day>/<time>,<day + 1>/<time>",
// the days counted from 0 as POSIX allows. The moment it begins, in seconds since 1970.
QByteArray summerTimeSoon(time_t *begins)
{
    *begins = time(nullptr) + 2;
    struct tm at {};
    gmtime_r(begins, &at);
    const QByteArray time = QByteArray::number(at.tm_hour) + ':' + QByteArray::number(at.tm_min) + ':'
                            + QByteArray::number(at.tm_sec);
    return "STD0DST-1," + QByteArray::number(at.tm_yday) + '/' + time + ','
           + QByteArray::number((at.tm_yday + 1) % 365) + '/' + time;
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

    // Polling leaves no minute of silence: the CLOCK line comes again a minute after the last one
    // all the same, before the line that is due then.
    void aClockLineComesAtLeastOnceAMinuteWhileLinesKeepComing()
    {
        TraceFile file;
        const int64_t second = 1000000000;
        const int64_t start = monotonicNs() - 200 * second;
        for (int64_t at = 0; at < 200; at += 5)
            elexs_trace_call(start + at * second, "TIMEINIT", nullptr, nullptr);
        const QStringList lines = fileLines(file.path);
        const QStringList clocks = clockLines(lines);
        QCOMPARE(clocks.size(), 4); // at 0, 60, 120 and 180 s
        QCOMPARE(lines.size(), 40 + 4);
        for (int i = 0; i < clocks.size(); ++i) {
            QCOMPARE(clocks[i].section(QLatin1Char(' '), 0, 0).toDouble(), double((start + i * 60 * second) / 1000) / 1e6);
            QVERIFY(std::abs(clockOf(clocks[0]).msecsTo(clockOf(clocks[i])) - i * 60000) < 50);
        }
    }

    // The wall clock set against the monotonic one (by hand, by a time service's step) gets a
    // CLOCK line before the next line, that tells the new time; a change within 100 ms does not.
    void aJumpOfTheWallClockGetsAClockLineAtOnce_data()
    {
        QTest::addColumn<int>("shiftMs");
        QTest::addColumn<bool>("told");
        QTest::newRow("50 ms: a time service's slew") << 50 << false;
        QTest::newRow("-50 ms") << -50 << false;
        QTest::newRow("300 ms ahead") << 300 << true;
        QTest::newRow("an hour back, by hand") << -3600000 << true;
        QTest::newRow("a day ahead") << 86400000 << true;
    }
    void aJumpOfTheWallClockGetsAClockLineAtOnce()
    {
        QFETCH(int, shiftMs);
        QFETCH(bool, told);
        const auto realClock = qScopeGuard([] { wallShiftNs = 0; });
        TraceFile file;
        const int64_t start = monotonicNs();
        elexs_trace_call(start, "TIMEINIT", nullptr, nullptr);
        elexs_trace_call(start + 1000, "SENDBYTE", "1", nullptr);
        wallShiftNs = int64_t(shiftMs) * 1000000;
        elexs_trace_call(start + 2000, "SENDBYTE", "1", nullptr);
        elexs_trace_call(start + 3000, "SENDBYTE", "1", nullptr);

        const QStringList lines = fileLines(file.path);
        QCOMPARE(lines.size(), told ? 6 : 5);
        const QStringList clocks = clockLines(lines);
        QCOMPARE(clocks.size(), told ? 2 : 1);
        if (told) {
            QCOMPARE(lines[3], clocks[1]);
            QVERIFY(std::abs(clockOf(clocks[0]).msecsTo(clockOf(clocks[1])) - shiftMs) < 50);
        }
    }

    // Summer time begins while lines keep coming: the first line after the change has a CLOCK
    // line with the new offset before it, and velorin-log dates the rows after it by that one,
    // so that the operator's clock time finds them. The real clock, in a time zone whose change
    // falls within the test.
    void summerTimeGetsAClockLineAtOnceAndTheRowsAfterItShowIt()
    {
        const auto zoneBack = qScopeGuard([] { tzset(); }); // after TZ is put back
        time_t begins = 0;
        ScopedEnv zone("TZ", summerTimeSoon(&begins));
        tzset();
        TraceFile file;
        elexs_trace_call(monotonicNs(), "TIMEINIT", nullptr, nullptr);
        while (time(nullptr) < begins + 1) {
            elexs_trace_call(monotonicNs(), "TIMEINIT", nullptr, nullptr);
            QTest::qSleep(100);
        }
        elexs_trace_call(monotonicNs(), "TIMEINIT", nullptr, nullptr);

        const QStringList lines = fileLines(file.path);
        const QStringList clocks = clockLines(lines);
        QCOMPARE(clocks.size(), 2);
        QVERIFY2(clocks[0].endsWith(QLatin1String("+00:00")), qPrintable(clocks[0]));
        QVERIFY2(clocks[1].endsWith(QLatin1String("+01:00")), qPrintable(clocks[1]));
        const int second = int(lines.indexOf(clocks[1]));
        // At once: the line before it is still in the old offset's time, less than 150 ms ago.
        const double before = lines[second - 1].section(QLatin1Char(' '), 0, 0).toDouble();
        const double after = lines[second].section(QLatin1Char(' '), 0, 0).toDouble();
        QVERIFY2(after - before < 0.15, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(std::abs(clockOf(clocks[1]).toSecsSinceEpoch() - begins) <= 1);

        // Each TIMEINIT is a row (a start cut short); those after the change read in summer time.
        const QString from = clockOf(clocks[1]).toOffsetFromUtc(3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        QProcess cycles;
        cycles.start(QStringLiteral(VELORIN_LOG_PATH), {QStringLiteral("cycles"), file.path, QStringLiteral("--from"), from});
        QVERIFY(cycles.waitForFinished(10000));
        QCOMPARE(cycles.exitCode(), 0);
        const QStringList rows = QString::fromLatin1(cycles.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 1 + lines.size() - second - 1);
        for (const QString &row : rows.mid(1))
            QVERIFY2(row.section(QLatin1Char(','), 0, 0).endsWith(QLatin1String("+01:00")), qPrintable(row));
    }
};

QTEST_GUILESS_MAIN(TestElexsTraceClock)

#include "test_elexs_trace_clock.moc"
