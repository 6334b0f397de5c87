// The line's rules (port.c) over a line whose faults a pseudo-terminal cannot show: a wait that
// reports the hangup with nothing to read, as Windows' ClearCommError does for an adapter pulled
// out, and a wait that itself fails (poll() on a descriptor gone bad). The rules are compiled
// into the test over a scripted line in place of a system's layer.
#include "ScopedEnv.h"
#include "TestFiles.h"

#include "clock.h"
#include "mode_string.h"
#include "port.h"
#include "serial_line.h"
#include "trace.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// What the scripted line does, and what the rules asked of it.
struct ScriptedLine {
    bool open = false;
    bool hangUpAtNextWait = false;
    bool waitsFail = false;   // every wait, for input or output, fails at once
    bool outputFull = false;  // no byte goes out: the sender waits for room
    int bytesWaiting = 0;     // sent by the device and not yet taken: a wait finds them at once
    int failedWaits = 0;
    int callsOnALineLetGo = 0;
} line;

constexpr elexs_line kHandle = 7;

bool usable(elexs_line handle)
{
    if (handle == kHandle && line.open)
        return true;
    ++line.callsOnALineLetGo;
    return false;
}

const char kHungUp[] = "the device hung up or was unplugged";
const char kWaitFailed[] = "Bad file descriptor";
constexpr unsigned char kAnswer = 37;

// Whether the script fails this wait, counted.
bool failing(const char **reason)
{
    if (!line.waitsFail)
        return false;
    ++line.failedWaits;
    *reason = kWaitFailed;
    return true;
}

} // namespace

extern "C" {

int elexs_line_open(const char *, const struct elexs_mode *, elexs_line *handle)
{
    line.open = true;
    *handle = kHandle;
    return 0;
}

void elexs_line_close(elexs_line handle)
{
    if (usable(handle))
        line.open = false;
}

long elexs_line_take(elexs_line handle, unsigned char *buffer, size_t capacity, const char **reason)
{
    *reason = kHungUp;
    if (!usable(handle))
        return -1;
    const long taken = long(std::min(capacity, size_t(line.bytesWaiting)));
    std::fill_n(buffer, taken, kAnswer);
    line.bytesWaiting -= int(taken);
    return taken;
}

int elexs_line_put(elexs_line handle, unsigned char, const char **reason)
{
    *reason = kHungUp;
    if (!usable(handle))
        return -1;
    return line.outputFull ? 0 : 1;
}

// Ready at once while bytes wait, else silent until the deadline, or hung up at once when the
// script says so.
enum elexs_line_wait elexs_line_wait_input(elexs_line handle, int64_t deadline_ns, const char **reason)
{
    *reason = kHungUp;
    if (!usable(handle))
        return ELEXS_LINE_HUNG_UP;
    if (line.bytesWaiting > 0)
        return ELEXS_LINE_READY;
    if (line.hangUpAtNextWait) {
        line.hangUpAtNextWait = false;
        return ELEXS_LINE_HUNG_UP;
    }
    if (failing(reason))
        return ELEXS_LINE_FAILED;
    const int64_t left = deadline_ns - elexs_now_ns();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    return ELEXS_LINE_TIME_UP;
}

enum elexs_line_wait elexs_line_wait_output(elexs_line handle, int64_t, const char **reason)
{
    *reason = kHungUp;
    if (!usable(handle))
        return ELEXS_LINE_HUNG_UP;
    return failing(reason) ? ELEXS_LINE_FAILED : ELEXS_LINE_READY;
}

int elexs_line_identify(const char *, elexs_line, struct elexs_device_identity *identity)
{
    *identity = {};
    return 0;
}

// Gone for good: the rules never reopen it here.
int elexs_line_same_device(const struct elexs_device_identity *, const char *, char *why, size_t capacity)
{
    if (capacity > 0)
        why[0] = '\0';
    return -1;
}

int elexs_line_identity_matches(const struct elexs_device_identity *, const struct elexs_device_identity *)
{
    return 1;
}

} // extern "C"

namespace {

// The line log in a folder of the test's own for as long as the test runs, and COM4 opened over
// the scripted line with it.
struct TracedLine {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("trace"));
    ScopedEnv trace{"ELEXS_TRACE", path.toLocal8Bit()};

    bool opened()
    {
        elexs_trace_refresh();
        struct elexs_mode mode {};
        return elexs_parse_mode("COM4:38400,N,8,2", &mode) == ELEXS_MODE_OK
            && elexs_port_open(&mode, "/dev/ttyS3", 20) == 0;
    }
};

} // namespace

class TestElexsLineRules : public QObject {
    Q_OBJECT

private slots:
    // A line out of step hangs up while the start of an exchange waits for it to fall quiet:
    // one loss, in the line log once, and no call on the line after it was let go.
    void hangupWhileTheLineSettlesIsOneLoss()
    {
        TracedLine traced;
        const QString &tracePath = traced.path;
        QVERIFY(traced.opened());
        elexs_port_write(3);
        QCOMPARE(elexs_port_read(), -1); // in vain after a command: out of step

        line.hangUpAtNextWait = true;
        elexs_port_begin_exchange();
        elexs_trace_call(elexs_now_ns(), "TIMEINIT", nullptr, nullptr);
        QCOMPARE(elexs_port_read(), -1);
        elexs_port_close();

        QCOMPARE(line.callsOnALineLetGo, 0);
        QCOMPARE(fileLines(tracePath).filter(QRegularExpression(QStringLiteral(" LOST COM4$"))).size(), 1);
    }

    // A wait that fails is the end of the line, wherever the rules wait: the line is lost once
    // (and reopened by the usual rule), the call returns without waiting again, and nothing is
    // asked of the line let go. Waiting on would spin through the rest of the wait.
    void failedWaitLosesTheLine_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("a read's wait for its byte") << QStringLiteral("read");
        QTest::newRow("the settling at an exchange's start") << QStringLiteral("settle");
        QTest::newRow("a pause on a line out of step") << QStringLiteral("pause");
        QTest::newRow("a command's wait for room") << QStringLiteral("send");
        QTest::newRow("a command's wait for its echo") << QStringLiteral("echo");
        QTest::newRow("a read on trial, watching for what follows its byte") << QStringLiteral("trial");
    }
    void failedWaitLosesTheLine()
    {
        QFETCH(QString, where);
        line = ScriptedLine{};
        TracedLine traced;
        const QString &tracePath = traced.path;
        QVERIFY(traced.opened());
        if (where == QLatin1String("echo"))
            elexs_port_expect_echo("ELEXS_COM4_ECHO=1");
        else if (where != QLatin1String("read")) {
            elexs_port_write(3);
            QCOMPARE(elexs_port_read(), -1); // in vain after a command: out of step
        }
        if (where == QLatin1String("trial")) {
            // Two answers owed; the device pays one and falls quiet: caught up at the next
            // exchange, with one still owed, so the next byte is read on trial.
            QCOMPARE(elexs_port_read(), -1);
            line.bytesWaiting = 1;
            elexs_port_begin_exchange();
            elexs_port_write(1);
            line.bytesWaiting = 1;
        }

        line.waitsFail = true;
        if (where == QLatin1String("read"))
            QCOMPARE(elexs_port_read(), -1);
        else if (where == QLatin1String("trial"))
            QCOMPARE(elexs_port_read(), -1); // the byte's trial was cut short: no answer
        else if (where == QLatin1String("echo"))
            elexs_port_write(1);
        else if (where == QLatin1String("settle"))
            elexs_port_begin_exchange();
        else if (where == QLatin1String("pause"))
            elexs_port_pause(50 * 1000000LL);
        else {
            line.outputFull = true;
            elexs_port_write(1);
        }
        elexs_trace_call(elexs_now_ns(), "CALL", nullptr, nullptr); // the event's line follows its call's
        QCOMPARE(line.failedWaits, 1);
        QCOMPARE(elexs_port_read(), -1);
        elexs_port_write(0);
        elexs_port_close();

        QCOMPARE(line.failedWaits, 1);
        QCOMPARE(line.callsOnALineLetGo, 0);
        const QStringList lines = fileLines(tracePath);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(" LOST COM4$"))).size(), 1);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(" STUCK COM4$"))).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestElexsLineRules)
#include "test_elexs_line_rules.moc"
