// The line's rules (port.c) over a line whose hangup a pseudo-terminal cannot show: a wait that
// reports the hangup with nothing to read, as Windows' ClearCommError does for an adapter pulled
// out. The rules are compiled into the test over a scripted line in place of a system's layer.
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

#include <chrono>
#include <thread>

namespace {

// What the scripted line does, and what the rules asked of it.
struct ScriptedLine {
    bool open = false;
    bool hangUpAtNextWait = false;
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

long elexs_line_take(elexs_line handle, unsigned char *, size_t, const char **reason)
{
    *reason = kHungUp;
    return usable(handle) ? 0 : -1;
}

int elexs_line_put(elexs_line handle, unsigned char, const char **reason)
{
    *reason = kHungUp;
    return usable(handle) ? 1 : -1;
}

// Silent until the deadline, or hung up at once when the script says so.
enum elexs_line_wait elexs_line_wait_input(elexs_line handle, int64_t deadline_ns, const char **reason)
{
    *reason = kHungUp;
    if (!usable(handle))
        return ELEXS_LINE_HUNG_UP;
    if (line.hangUpAtNextWait) {
        line.hangUpAtNextWait = false;
        return ELEXS_LINE_HUNG_UP;
    }
    const int64_t left = deadline_ns - elexs_now_ns();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    return ELEXS_LINE_TIME_UP;
}

enum elexs_line_wait elexs_line_wait_output(elexs_line handle, int64_t, const char **reason)
{
    *reason = kHungUp;
    return usable(handle) ? ELEXS_LINE_READY : ELEXS_LINE_HUNG_UP;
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

class TestElexsLineRules : public QObject {
    Q_OBJECT

private slots:
    // A line out of step hangs up while the start of an exchange waits for it to fall quiet:
    // one loss, in the line log once, and no call on the line after it was let go.
    void hangupWhileTheLineSettlesIsOneLoss()
    {
        QTemporaryDir folder;
        const QString tracePath = folder.filePath(QStringLiteral("trace"));
        ScopedEnv trace("ELEXS_TRACE", tracePath.toLocal8Bit());
        elexs_trace_refresh();
        struct elexs_mode mode {};
        QCOMPARE(int(elexs_parse_mode("COM4:38400,N,8,2", &mode)), int(ELEXS_MODE_OK));
        QCOMPARE(elexs_port_open(&mode, "/dev/ttyS3", 20), 0);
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
};

QTEST_GUILESS_MAIN(TestElexsLineRules)
#include "test_elexs_line_rules.moc"
