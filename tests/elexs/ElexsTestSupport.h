#pragma once

#include "CapturedStderr.h"
#include "DeviceSimulator.h"
#include "DeviceTraffic.h"
#include "OpenDescriptors.h"
#include "ScopedEnv.h"
#include "elexs.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

// A read wait far above how long a loaded machine holds up an answer that the simulated device
// sends at once (its thread, or the terminal's delivery, held up by tens of milliseconds: seen
// over 70), for the cases that do not depend on the wait's length; the default 100 ms leaves too
// little room.
constexpr int kLoadProofReadWaitMs = 400;

// The next count bytes from the open port, -1 for each that did not come.
inline QList<int> readBytes(int count)
{
    QList<int> values;
    for (int i = 0; i < count; ++i)
        values.append(READBYTE());
    return values;
}

// The start exchange as the program runs it: wake the device, then read and acknowledge.
inline QList<int> runStartExchange(double pauseMs)
{
    TIMEINIT();
    SENDBYTE(devsim::DeviceSimulator::kCmdStart);
    DELAY(pauseMs);
    SENDBYTE(devsim::DeviceSimulator::kCmdStart);
    QList<int> values;
    for (int i = 0; i < devsim::DeviceSimulator::kStartSamples; ++i) {
        values.append(READBYTE());
        SENDBYTE(devsim::DeviceSimulator::kCmdAck);
    }
    return values;
}

inline QList<int> runBurstExchange()
{
    SENDBYTE(devsim::DeviceSimulator::kCmdBurst);
    return readBytes(devsim::DeviceSimulator::kBurstSamples);
}

// A Start cycle as the program runs it: the start exchange, then the burst.
inline QList<int> runStartCycle()
{
    QList<int> values = runStartExchange(200); // before the burst: the operands of + are unordered
    values += runBurstExchange();
    return values;
}

// A crop command (rye) as the program runs it: its code 23 times, then the burst.
inline QList<int> runCropCommand()
{
    for (int i = 0; i < 23; ++i)
        SENDBYTE(30);
    return runBurstExchange();
}

// Plugs the device in again and calls into the library, as a polling program would, until it
// has the port open again; false when it did not within 3 s.
inline bool replugAndWaitForReopen(devsim::DeviceSimulator &device)
{
    using namespace std::chrono_literals;
    device.replug();
    const auto giveUp = std::chrono::steady_clock::now() + 3s;
    while (!device.slaveOpen() && std::chrono::steady_clock::now() < giveUp) {
        TIMEINIT();
        std::this_thread::sleep_for(10ms);
    }
    return device.slaveOpen();
}

// What the device answered at each position of one exchange (numbered as devsim::SentByte
// says), from its own log of what it sent: -1 where it sent nothing, e.g. an answer lost on the
// line or one still owed.
inline QList<int> answersOf(const std::vector<devsim::SentByte> &sent, int exchange, int count)
{
    QList<int> answers(count, -1);
    for (const devsim::SentByte &byte : sent) {
        if (byte.exchange == exchange && byte.position >= 0 && byte.position < count)
            answers[byte.position] = byte.value;
    }
    return answers;
}

// The device's answers to the Start cycle whose start exchange has that number: its 23 start
// samples, then its burst.
inline QList<int> startCycleAnswers(const std::vector<devsim::SentByte> &sent, int startExchange)
{
    return answersOf(sent, startExchange, devsim::DeviceSimulator::kStartSamples)
         + answersOf(sent, startExchange + 1, devsim::DeviceSimulator::kBurstSamples);
}

// The positions at which a read gave a value that is not the device's answer there: "" when
// every value read is that answer or -1 (no answer).
inline QString misread(const QList<int> &values, const QList<int> &answers)
{
    QStringList wrong;
    for (int i = 0; i < values.size(); ++i) {
        if (values[i] != -1 && (i >= answers.size() || values[i] != answers[i]))
            wrong << QStringLiteral("%1: read %2, the device's answer %3")
                         .arg(i).arg(values[i]).arg(answers.value(i, -1));
    }
    return wrong.join(QStringLiteral("; "));
}

// A program built beside the test (in the same bin/ folder).
inline QString siblingProgram(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// Runs the probe beside the test as the unprivileged user nobody (uid 65534) and waits for it to
// end, for what the kernel refuses to others but spares root, as whom the tests run. Gives why it
// could not, empty when it ran.
inline QString runProbeAsNobody(QProcess &probe, const QStringList &arguments)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return QStringLiteral("setpriv is not installed");
    if (::geteuid() != 0)
        return QStringLiteral("needs root, to run the probe as another user");
    probe.start(setpriv, QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                     QStringLiteral("--clear-groups"), siblingProgram("elexs_open_probe")}
                             + arguments);
    if (!probe.waitForFinished(5000))
        return QStringLiteral("the probe did not end within 5 s");
    if (probe.exitCode() == 126 || probe.exitCode() == 127)
        return QStringLiteral("the probe is not reachable for uid 65534 from this build folder");
    return {};
}

// A simulated device behind a stable link that COM4 maps to, as a technician's udev name
// would: the link follows the device when it is plugged in again.
struct LinkedDevice {
    QTemporaryDir folder;
    devsim::DeviceSimulator device{folder.filePath(QStringLiteral("COM4")).toStdString()};
    ScopedEnv com4{"ELEXS_COM4", folder.filePath(QStringLiteral("COM4")).toLocal8Bit()};
};
