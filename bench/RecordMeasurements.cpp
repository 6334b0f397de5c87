// The record's cost: turnaround and CPU while Auto polls, each with the record off and on.
#include "RecordMeasurements.h"

#include "BenchWindow.h"
#include "DeviceSimulator.h"
#include "Measurements.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// An environment variable set (or, null, unset) for the scope, put back after.
class EnvironmentFor {
public:
    // The members take the old state in the initialiser list, before the body changes the
    // variable. A null value unsets it, while an empty but non-null one sets it to nothing.
    EnvironmentFor(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentFor()
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so only
        // m_wasSet tells which state to put back.
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, at the end of its own scope.
    EnvironmentFor(const EnvironmentFor &) = delete;
    EnvironmentFor &operator=(const EnvironmentFor &) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char *m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

// The user's setting file, as velorin-log record on/off writes it.
void switchRecord(const QTemporaryDir &home, bool on)
{
    // The path matches the XDG_CONFIG_HOME that measureRecord sets to the config folder under
    // home.
    QDir().mkpath(home.filePath(QStringLiteral("config/elexs")));
    QFile setting(home.filePath(QStringLiteral("config/elexs/record")));
    if (!setting.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || setting.write(on ? "record on\n" : "record off\n") < 0)
        throw std::runtime_error("cannot write the record's setting in " + home.path().toStdString());
}

} // namespace

// Measures turnaround first, in alternating blocks on one window, then polling CPU in one whole
// measureCpu run per setting, and last sizes up what the record wrote.
RecordFigures measureRecord(const BenchPlace &place, const BenchPlan &plan)
{
    // Declared before the environment guards, so the variables are put back before the folder is
    // removed on leaving, also when something throws.
    QTemporaryDir home(QString::fromStdString(place.linkFolder) + QStringLiteral("/record-XXXXXX"));
    if (!home.isValid())
        throw std::runtime_error("cannot make a folder for the record under " + place.linkFolder);
    const EnvironmentFor config("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    const EnvironmentFor state("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toLocal8Bit());
    const EnvironmentFor noTrace("ELEXS_TRACE", QByteArray());

    RecordFigures figures;
    {
        // The inner scope closes this window and simulator before measureCpu brings up its own.
        devsim::DeviceSimulator device(place.link("COM4-record"));
        BenchWindow window(device.devicePath(), place.nowhere());
        // Off and on by turns, the port opened again for each block so that the setting counts.
        for (int done = 0; done < plan.turnaroundCycles; done += plan.turnBlock) {
            // The last block takes what is left: 250 cycles in blocks of 100 run as 100, 100 and
            // 50. turnBlock must be above zero or the loop would not advance.
            const int count = std::min(plan.turnBlock, plan.turnaroundCycles - done);
            for (const bool on : {false, true}) {
                switchRecord(home, on);
                window.releasePort();
                window.reclaimPort();
                device.waitForSlaveOpen(true, std::chrono::seconds(2));
                TurnaroundFigures block;
                runProgramExchanges(device, window, count, block);
                // Each block is measured into fresh figures and appended to its side, so a slow
                // drift of the machine falls on both settings alike.
                std::vector<double> &into = on ? figures.turnaroundOnUs : figures.turnaroundOffUs;
                into.insert(into.end(), block.turnaroundsUs.begin(), block.turnaroundsUs.end());
            }
        }
        switchRecord(home, false);
        window.releasePort();
    }

    for (const bool on : {false, true}) {
        switchRecord(home, on);
        const CpuFigures cpu = measureCpu(place, plan.cpuCycles, plan.polling);
        (on ? figures.pollingCpuShareOn : figures.pollingCpuShareOff) = cpu.pollingCpuShare;
        // Both runs poll for the same planned time; the value kept is that of the second run, with
        // the record on.
        figures.pollingSeconds = cpu.pollingSeconds;
    }
    switchRecord(home, false);

    // Adds up the log files of the whole measurement, the turnaround blocks as well as the polling
    // run. A last line without its newline would not be counted.
    const QDir folder(home.filePath(QStringLiteral("state/elexs")));
    for (const QString &name : folder.entryList({QStringLiteral("record-*.log")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        figures.recordBytes += content.size();
        figures.recordLines += content.count('\n');
    }
    return figures;
}
