// ELEXS_TRACE: one line per call, for diagnosing a line in the field.
#include "DeviceSimulator.h"
#include "ElexsTestSupport.h"
#include "TestFiles.h"
#include "elexs.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>
#include <memory>

using devsim::DeviceSimulator;

namespace {

// Checks the line log written to the path in ELEXS_TRACE: each test makes library calls against a
// simulated device, then reads the file back and compares its lines. OPENCOM is where the variable
// takes effect, so a test sets it before opening, and even a refused open starts or ends the log.
// The helpers read the monotonic clock that stamps the lines and check the wall-clock time of a
// CLOCK line.
double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// 12.000103 gives about 0.000103: how far into its second an instant lies.
double fractionOf(double seconds)
{
    return seconds - std::floor(seconds);
}

// "CLOCK 2026-12-19T10:32:00.123+01:00": this machine's local time, with its offset, within a
// few seconds of now.
bool isClockNow(const QString &line)
{
    // Milliseconds and a numeric offset are both required; a time in UTC must read +00:00, as a
    // bare Z does not match.
    const QRegularExpression format(QStringLiteral(
        "^CLOCK (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d)$"));
    const QRegularExpressionMatch match = format.match(line);
    if (!match.hasMatch())
        return false;
    const QDateTime stamped = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
    const QDateTime now = QDateTime::currentDateTime();
    // The offset is compared on its own because msecsTo measures between instants: 10:32+01:00 and
    // 09:32+00:00 are zero apart.
    return stamped.isValid() && stamped.offsetFromUtc() == now.offsetFromUtc()
           && std::abs(stamped.msecsTo(now)) < 5000;
}

} // namespace

// QtTest runs init and cleanup around each test slot, so a test gets its own device and leaves no
// trace running for the next.
class TestElexsTrace : public QObject {
    Q_OBJECT

private slots:
    void init() { m_line = std::make_unique<LinkedDevice>(); }
    void cleanup()
    {
        {
            // Must still be in force when OPENCOM runs, since that call reads the variable.
            ScopedEnv noTrace("ELEXS_TRACE", QByteArray());
            CapturedStderr quiet;
            QCOMPARE(OPENCOM("COM4:bad"), 0); // lets go of any trace file, closes the port
        }
        // The device goes last, once the port that used it is closed.
        m_line.reset();
    }

    void oneLinePerCall()
    {
        QTemporaryDir folder;
        const QString tracePath = folder.filePath(QStringLiteral("line.trace"));
        ScopedEnv trace("ELEXS_TRACE", tracePath.toLocal8Bit());
        // Long enough for a loaded machine to answer in time; the READWAIT line expected below
        // carries the same number.
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", QByteArray::number(kLoadProofReadWaitMs));
        m_line->device.useValues({37});

        const double before = monotonicSeconds();
        {
            CapturedStderr quiet; // the refused mode string complains
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
            SENDBYTE(1);
            DELAY(20);
            SENDBYTE(1);
            QCOMPARE(READBYTE(), 37);
            TIMEINIT();
            DELAY(0.5);
            SENDBYTE(300);
            CLOSECOM();
            // A line break, a space and a backslash in the argument are written as \x0a, \x20 and
            // \\, so that the call stays one line and its argument one field.
            QCOMPARE(OPENCOM("COM4:38400,N,8,2\nX Y\\"), 0);
            QCOMPARE(READBYTE(), -1);
        }
        const double after = monotonicSeconds();

        const QStringList lines = fileLines(tracePath);
        // Seconds, call, optional argument, optional result. The argument admits no blank, so an
        // unescaped space in it fails the match.
        const QRegularExpression format(
            QStringLiteral("^(\\d+\\.\\d{6}) ([A-Z]+)( \\S+)?( -> -?\\d+)?$"));
        QStringList calls;
        QList<double> seconds;
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = format.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            seconds.append(match.captured(1).toDouble());
            calls.append(line.section(QLatin1Char(' '), 1));
        }
        // The file begins with the wall clock at the first line's instant.
        QVERIFY(!calls.isEmpty());
        QCOMPARE(seconds.value(0), seconds.value(1));
        QVERIFY2(isClockNow(calls[0]), qPrintable(calls[0]));
        // The time differs on each run, so it is checked by itself and then replaced by a fixed
        // word for the comparison of the whole list.
        calls[0] = QStringLiteral("CLOCK");
        // READWAIT follows the open that succeeds, not the refused one, and SENDBYTE shows 300 as
        // it was passed, not cut to a byte.
        QCOMPARE(calls, (QStringList{
                            "CLOCK",
                            "OPENCOM COM4:38400,N,8,2 -> 1",
                            QStringLiteral("READWAIT %1").arg(kLoadProofReadWaitMs),
                            "SENDBYTE 1",
                            "DELAY 20",
                            "SENDBYTE 1",
                            "READBYTE -> 37",
                            "TIMEINIT",
                            "DELAY 0.5",
                            "SENDBYTE 300",
                            "CLOSECOM",
                            "OPENCOM COM4:38400,N,8,2\\x0aX\\x20Y\\\\ -> 0",
                            "READBYTE -> -1",
                        }));
        // Monotonic seconds, each call stamped when it began.
        QVERIFY(seconds.first() >= before - 0.001 && seconds.last() <= after + 0.001);
        // Equal stamps are allowed: the CLOCK line shares its stamp with the call after it.
        for (int i = 1; i < seconds.size(); ++i)
            QVERIFY(seconds[i] >= seconds[i - 1]);
        // Index 4 is DELAY 20 and index 5 the send after it. The bound lies half a microsecond
        // under 20 ms, for the rounding of the doubles.
        QVERIFY(seconds[5] - seconds[4] >= 0.0199995); // the pause, in microseconds
    }

    // Early in a second the microseconds are a small number, and they still take six digits:
    // 12.000103, not 12.103.
    void microsecondsAreSixDigitsEarlyInASecond()
    {
        QTemporaryDir folder;
        const QString tracePath = folder.filePath(QStringLiteral("line.trace"));
        ScopedEnv trace("ELEXS_TRACE", tracePath.toLocal8Bit());
        {
            CapturedStderr quiet;
            QCOMPARE(OPENCOM("COM4:bad"), 0); // takes up the trace file
        }
        double before = 0;
        double after = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Waits for the first 50 ms of a second, where the microseconds are below 50000 and
            // need a leading zero.
            while (fractionOf(monotonicSeconds()) >= 0.05)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            before = monotonicSeconds();
            TIMEINIT();
            after = monotonicSeconds();
            // The stamp lies between the two readings, so if both fall in the same early stretch,
            // it does too.
            if (std::floor(before) == std::floor(after) && fractionOf(after) < 0.05)
                break;
        }
        // Asked again because the loop also ends when its five attempts are used up.
        QVERIFY2(std::floor(before) == std::floor(after) && fractionOf(after) < 0.05,
                 "no call came early enough in a second");

        const QRegularExpression format(QStringLiteral("^(\\d+)\\.(\\d+) TIMEINIT$"));
        const QRegularExpressionMatch match = format.match(fileLines(tracePath).value(2));
        QVERIFY2(match.hasMatch(), qPrintable(fileLines(tracePath).join(QLatin1Char('|'))));
        QCOMPARE(match.captured(1).toLongLong(), static_cast<long long>(std::floor(before)));
        QCOMPARE(match.captured(2).size(), 6);
        QVERIFY(match.captured(2).startsWith(QLatin1Char('0')));
    }

    // Stale input dropped before a send and a line lost under a read happen inside a call, whose
    // line carries the call's start: each event comes right after its call, and no line is
    // earlier than the one before it.
    void eventLinesFollowTheirCallInTimeOrder()
    {
        QTemporaryDir folder;
        const QString tracePath = folder.filePath(QStringLiteral("line.trace"));
        ScopedEnv trace("ELEXS_TRACE", tracePath.toLocal8Bit());
        CapturedStderr quiet;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        SENDBYTE(DeviceSimulator::kCmdBurst);
        // The whole burst must be out, and is left unread, so that the next send finds exactly
        // that many stale bytes.
        QTRY_COMPARE(m_line->device.sentCount(), std::size_t(DeviceSimulator::kBurstSamples));
        // The count is taken at the device; the pause lets the bytes reach the library's end.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SENDBYTE(DeviceSimulator::kCmdStart);
        m_line->device.unplug();
        QElapsedTimer waited;
        waited.start();
        // Reads until the loss is logged. The three-second limit keeps a missing LOST line from
        // hanging the test; the comparison at the end then fails instead.
        while (!fileLines(tracePath).join(QLatin1Char('|')).contains(QLatin1String(" LOST "))
               && waited.elapsed() < 3000)
            READBYTE();

        const QStringList lines = fileLines(tracePath);
        double previous = 0;
        for (const QString &line : lines) {
            const double at = line.section(QLatin1Char(' '), 0, 0).toDouble();
            QVERIFY2(at >= previous, qPrintable(lines.join(QLatin1Char('\n'))));
            previous = at;
        }
        const auto callBefore = [&](const QString &event) {
            for (int i = 1; i < lines.size(); ++i) {
                if (lines[i].section(QLatin1Char(' '), 1) == event)
                    return lines[i - 1].section(QLatin1Char(' '), 1);
            }
            return QStringLiteral("(no %1 line)").arg(event);
        };
        QCOMPARE(callBefore(QStringLiteral("STALE %1").arg(DeviceSimulator::kBurstSamples)),
                 QStringLiteral("SENDBYTE %1").arg(DeviceSimulator::kCmdStart));
        QCOMPARE(callBefore(QStringLiteral("LOST COM4")), QStringLiteral("READBYTE -> -1"));
    }

    void appendsToAnExistingFileAndStopsWhenUnset()
    {
        QTemporaryDir folder;
        const QString tracePath = folder.filePath(QStringLiteral("kept.trace"));
        QFile existing(tracePath);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("earlier line\n");
        existing.close();
        {
            ScopedEnv trace("ELEXS_TRACE", tracePath.toLocal8Bit());
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        }
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1); // the variable is gone: so is the trace
        SENDBYTE(1);
        CLOSECOM();
        const QStringList lines = fileLines(tracePath);
        // The earlier line, CLOCK, OPENCOM and READWAIT; the second open, the send and the close
        // add nothing.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("earlier line"));
        // A CLOCK line is written when tracing starts, even if the file already has content.
        QVERIFY2(isClockNow(lines[1].section(QLatin1Char(' '), 1)), qPrintable(lines[1]));
        QVERIFY(lines[2].endsWith(QLatin1String(" OPENCOM COM4:38400,N,8,2 -> 1")));
        // This test sets no read timeout, so the wait logged is 100 ms.
        QVERIFY(lines[3].endsWith(QLatin1String(" READWAIT 100")));
    }

    void unwritableTraceFileWarnsOnceAndTheLineStillWorks()
    {
        ScopedEnv trace("ELEXS_TRACE", "/nonexistent-folder/line.trace");
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", QByteArray::number(kLoadProofReadWaitMs));
        m_line->device.useValues({42});
        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        SENDBYTE(3);
        QCOMPARE(READBYTE(), 42);
        // A second open with the same unusable path must not repeat the warning.
        QCOMPARE(OPENCOM("COM4:38400,N,8,1"), 1);
        const QStringList lines = stderrLines.lines();
        QCOMPARE(lines.size(), 1);
        // The reason is taken from strerror, not spelled out, because its wording depends on the
        // system and locale.
        QCOMPARE(lines.first(), QStringLiteral("ELEXS: cannot write the line log /nonexistent-folder/line.trace: %1; "
                                               "the line log is off")
                                    .arg(QString::fromLocal8Bit(std::strerror(ENOENT))));
    }

private:
    std::unique_ptr<LinkedDevice> m_line;
};

// Runs without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestElexsTrace)
#include "test_elexs_trace.moc"
