#pragma once

// What the Windows library's tests share: one fresh Wine prefix per test binary, the simulated
// device behind one of its COM names, and elexs-calls run under Wine (or natively, on the Linux
// library) with the ELEXS_* variables a case sets.
//
// What Wine cannot show of Windows, so that no test here claims it:
//   - a port held with no sharing: Wine lets a second program open it, where Windows refuses it
//     (ERROR_ACCESS_DENIED); the exclusive open is in the code, untested here;
//   - a USB adapter pulled out: Wine's ReadFile, WriteFile and ClearCommError fail with Wine's
//     own error codes for a vanished terminal, not the ones a Windows driver gives; the
//     simulator's unplug shows the library's way through a lost line, not those codes;
//   - the timer: Wine's Sleep and waits run on Linux's clock (Sleep(1) about 1.1 ms here); on
//     Windows, how fine the read wait and DELAY are is Windows' own, as elexs.h says.

#include "CallsProgram.h"
#include "DeviceSimulator.h"
#include "DeviceTraffic.h"
#include "ElexsTestSupport.h" // the device's answers and what was misread, as the Linux tests judge them
#include "WinePrefix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <vector>

// The Windows build's bin folder (ELEXS.dll and elexs-calls.exe), from the configuration.
inline QString windowsBin()
{
    return QStringLiteral(VELORIN_WINDOWS_BIN);
}

// A program built beside the test (the Linux elexs-calls, velorin-log).
inline QString linuxProgram(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// What a program run under Wine gave, as it gave it: its exit code (-1 when it did not start,
// crashed or did not end in time) and the bytes of its standard output and error.
struct WineProgramRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Waits for the end of the program process started, its standard input closed; one that has not
// ended in time is killed and reaped, so that no test leaves it behind.
inline WineProgramRun finishedUnderWine(QProcess &process)
{
    WineProgramRun run;
    if (!process.waitForStarted(30000))
        return run;
    process.closeWriteChannel();
    // A fresh prefix's first program can take long on a loaded machine.
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A file's bytes; none when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using ElexsSettings = QList<QPair<QString, QString>>;

// A read wait for the cases that check every value of an exchange and are not about the wait
// itself: a loaded machine can hold a Wine program or the simulator's thread for longer than the
// default 100 ms, which would show as an answer missed, not as a fault of the library.
inline ElexsSettings roomyReadWait()
{
    return {{QStringLiteral("ELEXS_READ_TIMEOUT_MS"), QStringLiteral("300")}};
}

class WindowsRig {
public:
    // Everything a test binary needs before its first case: empty when it is there, else why
    // not. Nothing is skipped: a test configured with the Windows build fails when it cannot run.
    QString setUp()
    {
        for (const QString &file : {QStringLiteral("ELEXS.dll"), QStringLiteral("elexs-calls.exe")}) {
            if (!QFileInfo::exists(windowsBin() + QLatin1Char('/') + file))
                return QStringLiteral("%1 is not in %2: build it with scripts/build-windows-lib.sh").arg(file, windowsBin());
        }
        const QString problem = prefix.create();
        if (!problem.isEmpty())
            return problem;
        if (!QDir().mkpath(prefix.onDriveC(QStringLiteral("elexs"))))
            return QStringLiteral("cannot make C:\\elexs in the prefix");
        return {};
    }

    // A simulated device behind the prefix's COM name ("com4"), as a USB adapter behind the
    // number Windows gave it; the link follows the device when it is plugged in again.
    std::unique_ptr<devsim::DeviceSimulator> device(const QString &comName = QStringLiteral("com4")) const
    {
        return std::make_unique<devsim::DeviceSimulator>(prefix.dosDevice(comName).toStdString());
    }

    // elexs-calls.exe under Wine, started, with these ELEXS_* variables; null when it does not
    // start (problem says why).
    std::unique_ptr<CallsProgram> windowsCalls(const ElexsSettings &settings = {}, QString *problem = nullptr) const
    {
        QProcessEnvironment environment = prefix.environment();
        for (const auto &setting : settings)
            environment.insert(setting.first, setting.second);
        auto calls = std::make_unique<CallsProgram>(WinePrefix::wine(), QStringList{windowsBin() + QStringLiteral("/elexs-calls.exe")},
                                                    environment);
        return launched(std::move(calls), problem);
    }

    // elexs-calls on the Linux library, with these ELEXS_* variables and no others.
    static std::unique_ptr<CallsProgram> linuxCalls(const ElexsSettings &settings = {}, QString *problem = nullptr)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : environment.keys()) {
            if (name.startsWith(QLatin1String("ELEXS_")))
                environment.remove(name);
        }
        for (const auto &setting : settings)
            environment.insert(setting.first, setting.second);
        auto calls = std::make_unique<CallsProgram>(linuxProgram("elexs-calls"), QStringList{}, environment);
        return launched(std::move(calls), problem);
    }

    WinePrefix prefix;

private:
    static std::unique_ptr<CallsProgram> launched(std::unique_ptr<CallsProgram> calls, QString *problem)
    {
        if (calls->launch())
            return calls;
        if (problem)
            *problem = calls->problem();
        return nullptr;
    }
};

// Runs one command of elexs-calls as a test step: fails the test, with the program's words, when
// it gives no result.
#define CALL(result, calls, command)                                                               \
    const std::optional<CallsProgram::Result> result##Given = (calls).run(command);               \
    QVERIFY2(result##Given, qPrintable((calls).problem()));                                        \
    const CallsProgram::Result &result = *result##Given

// The same for a command whose result the test does not look at.
#define STEP(calls, command) QVERIFY2((calls).run(command), qPrintable((calls).problem()))

#define START_CALLS(calls, ...)                                                                    \
    QString calls##Problem;                                                                        \
    const std::unique_ptr<CallsProgram> calls = __VA_ARGS__;                                       \
    QVERIFY2(calls, qPrintable(calls##Problem))

inline QList<int> receivedList(const devsim::DeviceSimulator &device)
{
    QList<int> bytes;
    for (uint8_t byte : device.receivedValues())
        bytes.append(byte);
    return bytes;
}

inline QList<int> asList(const std::vector<uint8_t> &bytes)
{
    return QList<int>(bytes.begin(), bytes.end());
}
