// scripts/run-demo-windows.sh as a developer runs it from a terminal, on a private X display: it
// builds what is missing (here: nothing), opens velorin.exe's window under Wine against the
// simulator, and once it ends, by Ctrl-C in its terminal or by the window's close, nothing it
// started is left: no simulator, no Wine program or server of its prefix, no temporary folder.
#include "WindowsVelorin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The script first brings the builds up to date (seconds when they are) and makes a fresh Wine
// prefix: a minute or more on a loaded machine.
constexpr int kWindowMs = 600000;
constexpr int kEndMs = 120000;
// A process the script's end killed may take a moment to go on a loaded machine. Left alone, Wine
// winds a prefix down by itself a few seconds after its last program: a longer grace would not
// tell a script that ends its prefix's server from one that leaves it running.
constexpr int kGoneMs = 1000;

// The processes whose environment or command line names folder, each as "pid command line".
// Whatever the script starts has the folder in its TMPDIR, and the simulator's link and the Wine
// prefix are in it, so none of its children escapes this look.
QStringList processesNaming(const QString &folder)
{
    const QByteArray name = folder.toLocal8Bit();
    QStringList found;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.toInt() <= 0 || pid.toInt() == int(::getpid()))
            continue;
        QByteArray environment, command;
        QFile environmentFile(proc.filePath(pid + QStringLiteral("/environ")));
        if (environmentFile.open(QIODevice::ReadOnly))
            environment = environmentFile.readAll();
        QFile commandFile(proc.filePath(pid + QStringLiteral("/cmdline")));
        if (commandFile.open(QIODevice::ReadOnly))
            command = commandFile.readAll();
        if (environment.contains(name) || command.contains(name))
            found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(command.replace('\0', ' ')).trimmed();
    }
    return found;
}

bool anyContains(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

// One run of the script in a process group of its own, as a terminal starts a command, with a
// TMPDIR of the test's own so that what it leaves there can be seen.
class DemoRun {
public:
    explicit DemoRun(const WineDesktop &desktop) : m_desktop(desktop), m_folder(QDir::tempPath() + QStringLiteral("/velorin-demo-XXXXXX")) {}
    // A run that a failed check left behind goes as a terminal's hangup would end it, by a TERM to
    // its group, and at worst by a KILL.
    ~DemoRun()
    {
        if (m_script.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(m_script.processId()), SIGTERM);
        if (!m_script.waitForFinished(kEndMs)) {
            ::kill(-pid_t(m_script.processId()), SIGKILL);
            m_script.waitForFinished(kEndMs);
        }
    }
    DemoRun(const DemoRun &) = delete;
    DemoRun &operator=(const DemoRun &) = delete;

    QString folder() const { return m_folder.path(); }
    QString window() const { return m_window; }

    // Starts the script and waits for the program's window; empty when it is up, else why not.
    QString start()
    {
        if (!m_folder.isValid() || !m_output.open())
            return QStringLiteral("cannot make the test's temporary folder and file");
        QProcessEnvironment environment = m_desktop.withDisplay(QProcessEnvironment::systemEnvironment());
        environment.remove(QStringLiteral("WINEPREFIX"));
        environment.insert(QStringLiteral("TMPDIR"), folder());
        m_script.setProcessEnvironment(environment);
        m_script.setProcessChannelMode(QProcess::MergedChannels);
        m_script.setStandardOutputFile(m_output.fileName());
        m_script.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        m_script.start(QStringLiteral(VELORIN_DEMO_SCRIPT),
                       {QStringLiteral("--build-dir"), QStringLiteral(VELORIN_LINUX_BUILD_DIR),
                        QStringLiteral("--windows-build-dir"), QStringLiteral(VELORIN_WINDOWS_BUILD_DIR)});
        if (!m_script.waitForStarted(kEndMs))
            return QStringLiteral("the script does not start: %1").arg(m_script.errorString());
        const auto found = waitForWindowOrMessage(m_desktop, kWindowMs, [this] { return m_script.state() == QProcess::NotRunning; });
        if (found.first == windowTitle()) {
            m_window = found.second;
            return {};
        }
        if (found.first == messageTitle())
            return QStringLiteral("a message box came up instead of the window; output: %1").arg(output());
        if (m_script.state() == QProcess::NotRunning)
            return QStringLiteral("the script ended (status %1) before the window came up; output: %2")
                .arg(m_script.exitCode())
                .arg(output());
        return QStringLiteral("no window within %1 s; output: %2").arg(kWindowMs / 1000).arg(output());
    }

    // Ctrl-C in the terminal: SIGINT to the whole foreground group, the script and its children.
    bool interrupt() const { return ::kill(-pid_t(m_script.processId()), SIGINT) == 0; }

    // The script's exit status once it ended by itself; -1 when it did not within the bound.
    int waitForEnd()
    {
        if (!m_script.waitForFinished(kEndMs) || m_script.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_script.exitCode();
    }

    QString output() const
    {
        QFile file(m_output.fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).right(3000) : QString();
    }

private:
    const WineDesktop &m_desktop;
    QTemporaryDir m_folder;
    QTemporaryFile m_output;
    QProcess m_script;
    QString m_window;
};

} // namespace

class DemoOnWindowsTest : public QObject {
    Q_OBJECT

    WineDesktop m_desktop;

    // The script's children are there while the window is: the look that finds none after the
    // end finds them.
    static void expectRunning(const DemoRun &run)
    {
        const QStringList running = processesNaming(run.folder());
        for (const char *child : {"velorin-devsim", "wineserver", "velorin.exe"})
            QVERIFY2(anyContains(running, QLatin1String(child)),
                     qPrintable(QStringLiteral("no %1 among %2").arg(QLatin1String(child), running.join(QStringLiteral("; ")))));
    }

    static void expectNothingLeft(const DemoRun &run)
    {
        QStringList left = processesNaming(run.folder());
        QElapsedTimer waited;
        waited.start();
        while (!left.isEmpty() && waited.elapsed() < kGoneMs) {
            QThread::msleep(100);
            left = processesNaming(run.folder());
        }
        // What the script left is the test's to end, by its pid, so that a failure leaves nothing
        // running either.
        for (const QString &process : left)
            ::kill(pid_t(process.section(QLatin1Char(' '), 0, 0).toInt()), SIGKILL);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left running: %1; output: %2").arg(left.join(QStringLiteral("; ")), run.output())));
        const QStringList files = QDir(run.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QVERIFY2(files.isEmpty(), qPrintable(QStringLiteral("left in TMPDIR: %1").arg(files.join(QStringLiteral(", ")))));
    }

private slots:
    void initTestCase()
    {
        const QString problem = m_desktop.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void ctrlCEndsEverything()
    {
        DemoRun run(m_desktop);
        const QString problem = run.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        expectRunning(run);
        QVERIFY(run.interrupt());
        QCOMPARE(run.waitForEnd(), 130);
        expectNothingLeft(run);
    }

    void closingTheWindowEndsEverything()
    {
        DemoRun run(m_desktop);
        const QString problem = run.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        expectRunning(run);
        QVERIFY(m_desktop.pressKeys(run.window(), QStringLiteral("alt+F4")));
        QCOMPARE(run.waitForEnd(), 0);
        expectNothingLeft(run);
    }
};

QTEST_GUILESS_MAIN(DemoOnWindowsTest)
#include "test_demo_on_windows.moc"
