#pragma once

// What the robustness tests share: how long a handling held the window, what the process holds
// (descriptors, resident memory), what the device's log is made of, and the real program run as
// a second process beside the test's own window.

#include "LiveRig.h"
#include "MsTaken.h"
#include "OpenDescriptors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

// Under AddressSanitizer freed memory sits in a quarantine of up to 256 MB, so resident memory
// grows with every allocation whether or not anything leaks; there LeakSanitizer watches for
// leaks instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentMemoryIsMeaningful = false;
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif

// The process's resident memory (VmRSS) in KiB; -1 if it cannot be read.
inline long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// What the device's log is made of, when it holds nothing but whole exchanges.
struct ExchangeCounts {
    int startCycles = 0;  // startCycleBytes()
    int cropCommands = 0; // cropCommandBytes(code)
};

// Splits the bytes the device received into Start cycles and crop commands, each with the
// burst request that ends it; false when anything else is in the log or one is cut short.
inline bool splitIntoExchanges(const std::vector<uint8_t> &log, ExchangeCounts &counts)
{
    const auto holdsAt = [&log](std::size_t at, const std::vector<uint8_t> &exchange) {
        return at + exchange.size() <= log.size()
            && std::equal(exchange.begin(), exchange.end(), log.begin() + std::ptrdiff_t(at));
    };
    const std::vector<uint8_t> startCycle = startCycleBytes();
    std::size_t at = 0;
    while (at < log.size()) {
        const uint8_t first = log[at];
        if (holdsAt(at, startCycle)) {
            ++counts.startCycles;
            at += startCycle.size();
            continue;
        }
        bool crop = false;
        for (CropCode code : {CROP_BARLEY, CROP_WHEAT, CROP_RYE, CROP_OATS, CROP_PEA})
            crop = crop || (first == code && holdsAt(at, cropCommandBytes(code)));
        if (!crop)
            return false;
        ++counts.cropCommands;
        at += kCropCommandByteCount;
    }
    return true;
}

// Presses the five crop buttons in turn, n presses in all. Every 100 presses the window gets to
// serve its events (paint, and run a Start cycle when Timer1 is due, as between an operator's
// presses); then the device's log must hold exactly the exchanges run since the last look, in
// order and whole; then its records of what it received and sent are cleared, so that they do
// not grow with the run. False as soon as the log holds anything else.
inline bool pressCropButtons(LiveRig &rig, int presses, ExchangeCounts &counts)
{
    Velorin &w = *rig.window;
    int ticks = 0;
    const QMetaObject::Connection counting =
        QObject::connect(w.Timer1, &QTimer::timeout, [&ticks] { ++ticks; });
    QPushButton *const crops[] = {w.Command3, w.Command4, w.Command5, w.Command6, w.Command7};
    bool whole = true;
    int cropsSinceLook = 0;
    for (int i = 0; i < presses && whole; ++i) {
        rig.click(crops[i % 5]);
        ++cropsSinceLook;
        if (i % 100 != 99 && i != presses - 1)
            continue;
        ticks = 0;
        QCoreApplication::processEvents();
        // The reads may have been served by stray bytes before the device took in the last of
        // what was sent; it catches up.
        const std::size_t sent = kCropCommandByteCount * std::size_t(cropsSinceLook)
                               + kStartCycleByteCount * std::size_t(ticks);
        rig.com4->waitForReceived(sent, std::chrono::seconds(5));
        ExchangeCounts seen;
        whole = splitIntoExchanges(rig.com4->receivedValues(), seen)
                && seen.cropCommands == cropsSinceLook && seen.startCycles == ticks;
        counts.cropCommands += seen.cropCommands;
        counts.startCycles += seen.startCycles;
        rig.com4->clearReceived();
        rig.com4->clearSent();
        cropsSinceLook = 0;
    }
    QObject::disconnect(counting);
    return whole;
}

// The real program, started from the build's bin/ folder (where the tests live too) as a second
// process on the offscreen platform. It is killed when this goes away: a start-up that fails to
// open a port ends in a modal message box that nobody here can close.
class ChildProgram {
public:
    static QString programPath()
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velorin"));
    }

    // Started in workingDirectory, or in the test's own when that is empty. inChild, when given,
    // runs in the new process just before the program replaces it, e.g. to close or redirect a
    // standard descriptor.
    explicit ChildProgram(const QString &program, const QProcessEnvironment &environment,
                          const QString &workingDirectory = QString(),
                          const std::function<void()> &inChild = {})
    {
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(workingDirectory);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        if (inChild)
            m_process.setChildProcessModifier(inChild);
        m_process.start(program, QStringList());
    }
    ~ChildProgram() { stop(); }
    ChildProgram(const ChildProgram &) = delete;
    ChildProgram &operator=(const ChildProgram &) = delete;

    // The test's environment with the offscreen platform and the two ports set as given (an
    // empty path leaves that port unset) and no trace file.
    static QProcessEnvironment environment(const QString &com4, const QString &com3)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("ELEXS_TRACE"));
        env.remove(QStringLiteral("ELEXS_COM4"));
        env.remove(QStringLiteral("ELEXS_COM3"));
        if (!com4.isEmpty())
            env.insert(QStringLiteral("ELEXS_COM4"), com4);
        if (!com3.isEmpty())
            env.insert(QStringLiteral("ELEXS_COM3"), com3);
        return env;
    }

    bool started() { return m_process.waitForStarted(10000); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }

    // Collects standard error until it holds every one of the texts or the time is up; false
    // when time ran out or the program ended first.
    bool waitForStderr(const QStringList &texts, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
            bool all = true;
            for (const QString &text : texts)
                all = all && m_stderr.contains(text);
            if (all)
                return true;
            if (clock.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
    }

    QString stderrText()
    {
        m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_stderr;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

private:
    QProcess m_process;
    QString m_stderr;
};
