// The echo setting of a port (the word echo after the path in the ports file, or
// ELEXS_COM<n>_ECHO=1): an adapter that echoes every command is read exactly, cycle after cycle;
// a line that does not do what the setting says shows no value the device did not send at that
// place, and the technician is told once which setting does not match. Cycles follow each other
// every 0.5 s as under Auto, at the default read wait; the device's answers are taken from the
// simulator's log of what it sent.
#include "ElexsTestSupport.h"
#include "TestFiles.h"

#include <QTest>

#include <memory>
#include <thread>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

namespace {

constexpr auto kPollInterval = 500ms;
constexpr int kCycles = 4;
constexpr uint8_t kCropCode = 30;

// Values that tell every position of kCycles cycles with a crop command each apart, none of
// them a command byte or the crop code.
std::vector<uint8_t> distinctValues()
{
    std::vector<uint8_t> values;
    for (int i = 0; i < kCycles * (kStartCycleSampleCount + DeviceSimulator::kBurstSamples); ++i)
        values.push_back(uint8_t(40 + i));
    return values;
}

// What a cycle of the program reads: a Start cycle, then a crop command. Cycle k (from 0) is the
// device's start exchange 3k + 1, its burst 3k + 2 and the crop command's burst 3k + 3.
QList<int> runCycleWithCrop()
{
    QList<int> read = runStartCycle();
    for (int i = 0; i < 23; ++i)
        SENDBYTE(kCropCode);
    return read + runBurstExchange();
}

QList<int> answersOfCycle(const std::vector<devsim::SentByte> &sent, int k)
{
    return startCycleAnswers(sent, 3 * k + 1) + answersOf(sent, 3 * k + 3, DeviceSimulator::kBurstSamples);
}

// kCycles cycles, each begun kPollInterval after the one before (or at once when that one took
// longer), as the poll timer runs them.
QList<QList<int>> pollCycles()
{
    QList<QList<int>> cycles;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kCycles; ++k) {
        std::this_thread::sleep_until(start + k * kPollInterval);
        cycles.append(runCycleWithCrop());
    }
    return cycles;
}

QString misreadCycles(const QList<QList<int>> &cycles, const std::vector<devsim::SentByte> &sent)
{
    QStringList wrong;
    for (int k = 0; k < cycles.size(); ++k) {
        const QString misreadHere = misread(cycles[k], answersOfCycle(sent, k));
        if (!misreadHere.isEmpty())
            wrong << QStringLiteral("cycle %1: %2").arg(k + 1).arg(misreadHere);
    }
    return wrong.join(QStringLiteral("\n"));
}

int answeredIn(const QList<QList<int>> &cycles)
{
    int answered = 0;
    for (const QList<int> &cycle : cycles)
        answered += int(cycle.size() - cycle.count(-1));
    return answered;
}

// The bytes the line log counts as stale, and the commands it logs.
std::pair<int, int> staleAndCommands(const QString &trace)
{
    int stale = 0, commands = 0;
    for (const QString &line : fileLines(trace)) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.value(1) == QLatin1String("STALE"))
            stale += fields.value(2).toInt();
        else if (fields.value(1) == QLatin1String("SENDBYTE"))
            ++commands;
    }
    return {stale, commands};
}

// An adapter whose echo comes back garbled, in front of a device that answers as the real one
// does, at once: the first byte after each command is never the command, and one taken for its
// echo would let the device's answers be read.
class GarbledEcho : public devsim::AnswerStrategy {
public:
    void received(uint8_t byte, std::chrono::steady_clock::time_point at, devsim::DeviceLine &line) override
    {
        line.send(uint8_t(byte ^ 0x80), at);
        int answers = 0;
        if (byte == DeviceSimulator::kCmdStart && m_lastWasStart) {
            m_startSamplesLeft = DeviceSimulator::kStartSamples - 1;
            answers = 1;
        } else if (byte == DeviceSimulator::kCmdAck && m_startSamplesLeft > 0) {
            --m_startSamplesLeft;
            answers = 1;
        } else if (byte == DeviceSimulator::kCmdBurst) {
            answers = DeviceSimulator::kBurstSamples;
        }
        m_lastWasStart = byte == DeviceSimulator::kCmdStart && !m_lastWasStart;
        for (int i = 0; i < answers; ++i)
            line.send(uint8_t(40 + m_sent++ % 200), at);
    }

private:
    bool m_lastWasStart = false;
    int m_startSamplesLeft = 0;
    int m_sent = 0;
};

const QString kUnasked = QStringLiteral("the line carries bytes nobody asked for: an adapter that echoes what it sends? "
                                        "If so, set the port's echo setting: velorin-ports set COM4 <device> --echo "
                                        "(or ELEXS_COM4_ECHO=1)");
const QString kUnaskedBesidesEcho =
    QStringLiteral("the line carries bytes nobody asked for besides the adapter's echo: a device that answers twice, or noise?");

} // namespace

class TestElexsEcho : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_device = std::make_unique<DeviceSimulator>(link().toStdString());
        m_device->useValues(distinctValues());
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_folder->filePath(QStringLiteral("config")).toLocal8Bit());
        m_trace = std::make_unique<ScopedEnv>("ELEXS_TRACE", trace().toLocal8Bit());
        m_wait = std::make_unique<ScopedEnv>("ELEXS_READ_TIMEOUT_MS", QByteArray()); // 100 ms
        m_com4.reset();
        m_echo.reset();
    }
    void cleanup()
    {
        CLOSECOM();
        m_echo.reset();
        m_com4.reset();
        m_wait.reset();
        m_trace.reset();
        m_config.reset();
        m_device.reset();
        m_folder.reset();
    }

    // With the setting, every value of every Start cycle and crop command is the device's own
    // at that place, and each command's echo is in the line log as one stale byte.
    void echoingAdapterIsReadExactly_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<bool>("paced");
        QTest::newRow("the word echo in the ports file") << "file" << 0 << false;
        QTest::newRow("ELEXS_COM4_ECHO=1") << "variable" << 0 << false;
        QTest::newRow("a device answering after 10 ms") << "file" << 10 << false;
        QTest::newRow("at the line's real pace") << "file" << 0 << true;
    }
    void echoingAdapterIsReadExactly()
    {
        QFETCH(QString, setting);
        QFETCH(int, latencyMs);
        QFETCH(bool, paced);
        mapCom4(setting);
        m_device->setEcho(true);
        m_device->setAnswerDelay(std::chrono::milliseconds(latencyMs));
        m_device->setPaced(paced);
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        const QList<QList<int>> cycles = pollCycles();
        waitUntilQuiet(*m_device);
        const auto sent = m_device->sent();
        for (int k = 0; k < kCycles; ++k)
            QCOMPARE(cycles[k], answersOfCycle(sent, k));
        CLOSECOM();
        QCOMPARE(err.text(), QString());
        const auto [stale, commands] = staleAndCommands(trace());
        QCOMPARE(commands, kCycles * (int(kStartCycleByteCount) + 23 + 1));
        QCOMPARE(stale, commands);
    }

    // A device held up behind an echoing adapter, once for longer than a poll interval or twice
    // in one Start cycle: the echoes pay for no answer the device still owes, so no cycle reads
    // an owed answer as its own, and once the device has caught up every cycle reads all of it.
    void echoingAdapterBeforeADeviceHeldUpTwice_data()
    {
        QTest::addColumn<int>("firstLateByMs");
        QTest::addColumn<int>("againLateByMs");
        QTest::newRow("5 late by 150 ms, 12 by 520 ms") << 150 << 520;
        QTest::newRow("5 late by 250 ms, 12 by 580 ms") << 250 << 580;
        QTest::newRow("5 late by 200 ms, 12 by 400 ms") << 200 << 400;
        QTest::newRow("5 late by 1 s") << 1000 << 0;
        QTest::newRow("5 late by 700 ms") << 700 << 0;
    }
    void echoingAdapterBeforeADeviceHeldUpTwice()
    {
        QFETCH(int, firstLateByMs);
        QFETCH(int, againLateByMs);
        mapCom4(QStringLiteral("file"));
        m_device->setEcho(true);
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        m_device->answerOneStartSampleLate(5, std::chrono::milliseconds(firstLateByMs));
        if (againLateByMs > 0)
            m_device->answerStartSampleLateToo(12, std::chrono::milliseconds(againLateByMs));

        const QList<QList<int>> cycles = pollCycles();
        waitUntilQuiet(*m_device);
        const auto sent = m_device->sent();
        QCOMPARE(misreadCycles(cycles, sent), QString());
        QCOMPARE(cycles[0].at(5), -1);
        QCOMPARE(cycles[kCycles - 1], answersOfCycle(sent, kCycles - 1));
        CLOSECOM();
        QCOMPARE(err.text(), QString());
    }

    // A line that does not do what its setting says: no value the device did not send at that
    // place, cycle after cycle, and one line on standard error that names what to change.
    void aLineUnlikeItsSettingShowsNoForeignValue_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("mostAnswered");
        QTest::addColumn<QStringList>("told"); // what may be told, each once; {ports}: the ports file
        const QString doesNotEcho = QStringLiteral(
            "the line does not echo what is sent as its echo setting says (%1): %2; the rest of that exchange "
            "shows no answer. If the adapter does not echo, remove that setting");
        const QString word = QStringLiteral("the word echo on {ports}:1");
        const QString noEcho = QStringLiteral("no echo came back for a command");
        const QString otherFirst = QStringLiteral("a byte other than the echo came back first");
        QTest::newRow("the setting, an adapter that does not echo")
            << "file" << "no echo" << 0 << QStringList{doesNotEcho.arg(word, noEcho)};
        QTest::newRow("the setting, an echo that comes back garbled")
            << "file" << "garbled echo" << 0 << QStringList{doesNotEcho.arg(word, otherFirst)};
        QTest::newRow("ELEXS_COM4_ECHO=1, an adapter that does not echo")
            << "variable" << "no echo" << 0
            << QStringList{doesNotEcho.arg(QStringLiteral("ELEXS_COM4_ECHO=1 in the environment"), noEcho)};
        // What an answer sent twice lets through: the first sample, read before its copy came.
        // The copy is found before the next acknowledgement, or after it, before its echo.
        QTest::newRow("the setting, a device answering twice")
            << "file" << "echo, answers twice" << kCycles
            << QStringList{kUnaskedBesidesEcho, doesNotEcho.arg(word, otherFirst)};
        QTest::newRow("no setting, an echoing adapter") << "none" << "echo" << 0 << QStringList{kUnasked};
        QTest::newRow("ELEXS_COM4_ECHO=0 over the word, an echoing adapter")
            << "file, variable 0" << "echo" << 0 << QStringList{kUnasked};
    }
    void aLineUnlikeItsSettingShowsNoForeignValue()
    {
        QFETCH(QString, setting);
        QFETCH(QString, line);
        QFETCH(int, mostAnswered);
        QFETCH(QStringList, told);
        mapCom4(setting);
        GarbledEcho garbled;
        if (line == QLatin1String("garbled echo"))
            m_device->setAnswerStrategy(&garbled);
        m_device->setEcho(line.startsWith(QLatin1String("echo")));
        m_device->setAnswersTwice(line.endsWith(QLatin1String("answers twice")));
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        const QList<QList<int>> cycles = pollCycles();
        waitUntilQuiet(*m_device);
        CLOSECOM();
        m_device->setAnswerStrategy(nullptr);
        if (line != QLatin1String("garbled echo")) // the strategy's answers are in no exchange
            QCOMPARE(misreadCycles(cycles, m_device->sent()), QString());
        const int answered = answeredIn(cycles);
        QVERIFY2(answered <= mostAnswered, qPrintable(QString::number(answered)));

        const QStringList lines = err.lines();
        QVERIFY(!lines.isEmpty());
        QStringList mayBeTold;
        for (const QString &message : told)
            mayBeTold << QStringLiteral("ELEXS: COM4 (%1): %2").arg(link(), QString(message).replace(QLatin1String("{ports}"), portsFile()));
        for (const QString &shown : lines)
            QVERIFY2(mayBeTold.contains(shown) && lines.count(shown) == 1, qPrintable(lines.join(QLatin1Char('\n'))));
    }

    // An adapter that takes no bytes for a moment (its USB bus stalled): the acknowledgement
    // after sample 5 gets neither its echo nor an answer within the read wait, and both come
    // in the next read. Nothing after that command can be placed, so the rest of the cycle shows
    // no answer (the late echo is not read as sample 6), the technician is told once, and the
    // next cycle reads all of the device again.
    void commandWithoutEchoOrAnswerThenBothLate()
    {
        mapCom4(QStringLiteral("file"));
        m_device->setEcho(true);
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);

        TIMEINIT();
        SENDBYTE(DeviceSimulator::kCmdStart);
        DELAY(200);
        SENDBYTE(DeviceSimulator::kCmdStart);
        QList<int> read;
        std::thread stall;
        for (int i = 0; i < DeviceSimulator::kStartSamples; ++i) {
            read << READBYTE();
            if (i == 5) {
                m_device->setReading(false);
                std::this_thread::sleep_for(10ms); // the device's thread has stopped looking
                // Back between the command's read wait and the end of the next read's.
                stall = std::thread([this] {
                    std::this_thread::sleep_for(150ms);
                    m_device->setReading(true);
                });
            }
            SENDBYTE(DeviceSimulator::kCmdAck);
        }
        read += runBurstExchange();
        stall.join();
        waitUntilQuiet(*m_device);
        const QList<int> answers = startCycleAnswers(m_device->sent(), 1);
        QCOMPARE(misread(read, answers), QString());
        QCOMPARE(read.mid(0, 6), answers.mid(0, 6));
        QCOMPARE(read.mid(6), QList<int>(kStartCycleSampleCount - 6, -1));

        const QList<int> next = runStartCycle();
        QCOMPARE(next, startCycleAnswers(m_device->sent(), 3));
        CLOSECOM();
        QCOMPARE(err.lines(),
                 QStringList{QStringLiteral("ELEXS: COM4 (%1): the line does not echo what is sent as its echo setting "
                                            "says (the word echo on %2:1): no echo came back for a command; the rest "
                                            "of that exchange shows no answer. If the adapter does not echo, remove "
                                            "that setting")
                                 .arg(link(), portsFile())});
    }

    // The variable holds neither 1 nor 0: the open is refused and says what the variable takes.
    void aBadEchoVariableRefusesTheOpen()
    {
        mapCom4(QStringLiteral("file"));
        m_echo.reset();
        m_echo = std::make_unique<ScopedEnv>("ELEXS_COM4_ECHO", QByteArray("yes"));
        CapturedStderr err;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 0);
        QCOMPARE(err.lines(),
                 QStringList{QStringLiteral("ELEXS: cannot open COM4 (%1): ELEXS_COM4_ECHO=\"yes\" is neither 1 (the "
                                            "adapter echoes what is sent: its echo is taken off the line) nor 0; set "
                                            "it to one of them or unset it")
                                 .arg(link())});
        QVERIFY(!m_device->waitForSlaveOpen(true, 100ms));
    }

private:
    // How COM4 is mapped to the device: "file" (the user's ports file, with the word echo),
    // "variable" (ELEXS_COM4 and ELEXS_COM4_ECHO=1), "none" (ELEXS_COM4 alone), "file, variable
    // 0" (the word echo, overruled by ELEXS_COM4_ECHO=0).
    void mapCom4(const QString &setting)
    {
        if (setting.startsWith(QLatin1String("file"))) {
            writeFile(portsFile(), "COM4 " + link().toLocal8Bit() + " echo # an RS-485 adapter\n");
            m_com4 = std::make_unique<ScopedEnv>("ELEXS_COM4", QByteArray());
        } else {
            m_com4 = std::make_unique<ScopedEnv>("ELEXS_COM4", link().toLocal8Bit());
        }
        if (setting == QLatin1String("variable"))
            m_echo = std::make_unique<ScopedEnv>("ELEXS_COM4_ECHO", QByteArray("1"));
        else if (setting.endsWith(QLatin1String("variable 0")))
            m_echo = std::make_unique<ScopedEnv>("ELEXS_COM4_ECHO", QByteArray("0"));
        else
            m_echo = std::make_unique<ScopedEnv>("ELEXS_COM4_ECHO", QByteArray());
    }

    QString link() const { return m_folder->filePath(QStringLiteral("COM4")); }
    QString trace() const { return m_folder->filePath(QStringLiteral("trace")); }
    QString portsFile() const
    {
        return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/elexs/ports");
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<DeviceSimulator> m_device;
    std::unique_ptr<ScopedEnv> m_config;
    std::unique_ptr<ScopedEnv> m_trace;
    std::unique_ptr<ScopedEnv> m_wait;
    std::unique_ptr<ScopedEnv> m_com4;
    std::unique_ptr<ScopedEnv> m_echo;
};

QTEST_GUILESS_MAIN(TestElexsEcho)
#include "test_elexs_echo.moc"
