// The programs' command lines as a technician meets them over ssh: velorin answers --help and
// --version and refuses an unknown option with no display at all, while Qt's own options still
// reach the window; and every program tells the one version the package has.
#include "ChildProgram.h"
#include "DeviceSimulator.h"
#include "ProgramRun.h"
#include "TestFiles.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// No window system of any kind: no X display, no Wayland, no platform chosen for Qt.
QProcessEnvironment withoutDisplay()
{
    // Starts from the test's own environment, so that everything else in it still reaches the
    // program; remove() does nothing for a name that is not set.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    return environment;
}

// With outputFile given, the program's standard output goes straight to that file and QProcess has
// none of it to read; left empty, the output can be read back from the process.
ProgramRun runProgram(const QString &program, const QStringList &arguments, const QString &outputFile = QString())
{
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    return runToEnd(process, program, arguments, 20000);
}

// The version of the package: packaging/changelog's latest entry, "velorin (1.0.0) ...".
QString packageVersion()
{
    // A missing or empty changelog gives no lines: value(0) is then an empty string, the pattern
    // does not match and the version comes back empty instead of failing here.
    const QStringList lines = fileLines(QStringLiteral(VELORIN_SOURCE_DIR "/packaging/changelog"));
    const QRegularExpressionMatch entry =
        QRegularExpression(QStringLiteral("^velorin \\(([^)]+)\\) ")).match(lines.value(0));
    return entry.captured(1);
}

} // namespace

// The tests run the built programs as child processes and judge them by exit status and output,
// except for the Qt options test, which leaves velorin running and watches its line log.
class ProgramCommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void velorinAnswersWithNoDisplay_data();
    void velorinAnswersWithNoDisplay();
    void qtOptionsStillReachTheWindow_data();
    void qtOptionsStillReachTheWindow();
    void velorinSaysWhenItsAnswerCannotBeWritten();
    void everyProgramTellsThePackagesVersion_data();
    void everyProgramTellsThePackagesVersion();
};

// Help and version that were asked for go to standard output with status 0; a refusal puts its
// reason and then the same usage text on standard error with status 2. An empty out or err means
// that the stream must stay empty.
void ProgramCommandLineTest::velorinAnswersWithNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // its beginning
    QTest::addColumn<QString>("err");  // its beginning
    const QString usage = QStringLiteral("Usage: velorin [Qt's options]\n       velorin --help | --version\n");
    const QString version = QStringLiteral("velorin ") + packageVersion() + QLatin1Char('\n');
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
    // The xcb platform cannot start without a display, so status 0 here shows that the answer
    // comes before Qt tries to load it.
    QTest::newRow("--version after a Qt option") << QStringList{"-platform", "xcb", "--version"} << 0 << version
                                                 << QString();
    QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << QString()
                             << QStringLiteral("velorin: unknown option --bogus\n") + usage;
    // The complaint names the option without its =1, and fusion is passed over as the value of
    // -style.
    QTest::newRow("-bogus with a value") << QStringList{"-style", "fusion", "-bogus=1"} << 2 << QString()
                                         << QStringLiteral("velorin: unknown option -bogus\n") + usage;
    // Single letters are not combined: -hv is refused whole, though -h alone is answered.
    QTest::newRow("letters that are no option") << QStringList{"-hv"} << 2 << QString()
                                                << QStringLiteral("velorin: unknown option -hv\n") + usage;
    QTest::newRow("a Qt option without its value") << QStringList{"-platform"} << 2 << QString()
                                                   << QStringLiteral("velorin: Missing value after '-platform'.\n")
                                                          + usage;
}

void ProgramCommandLineTest::velorinAnswersWithNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const ProgramRun run = runProgram(QStringLiteral(VELORIN_PATH), arguments);
    QCOMPARE(run.exitCode, status);
    // Every text starts with an empty string, so startsWith alone would let stray output through
    // when nothing is expected; the second half demands an empty stream then.
    QVERIFY2(run.out.startsWith(out) && (!out.isEmpty() || run.out.isEmpty()), qPrintable(run.out));
    QVERIFY2(run.err.startsWith(err) && (!err.isEmpty() || run.err.isEmpty()), qPrintable(run.err));
    if (arguments.contains(QLatin1String("--help"))) {
        for (const char *named : {"--help", "--version", "-platform NAME", "offscreen", "velorin(1)"})
            QVERIFY2(run.out.contains(QLatin1String(named)), named);
    }
}

void ProgramCommandLineTest::velorinSaysWhenItsAnswerCannotBeWritten()
{
    // On Linux /dev/full opens normally but fails each write with "no space left", so the program
    // has to notice the failed write itself to end with status 1.
    const ProgramRun run = runProgram(QStringLiteral(VELORIN_PATH), {QStringLiteral("--version")}, QStringLiteral("/dev/full"));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("velorin: cannot write to standard output: No space left on device\n"));
}

void ProgramCommandLineTest::qtOptionsStillReachTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"};
    // Mixes the spellings: two dashes, a value after =, a value as the next argument, an option
    // with no value, and a value with a space in it.
    QTest::newRow("--platform, and the window's look")
        << QStringList{"--platform", "offscreen", "-style=fusion", "-geometry", "713x433+10+10", "-reverse",
                       "-qwindowtitle", "field 4"};
}

// The sign that start-up got through is the line log, where opening COM4 leaves an OPENCOM line
// ending in 1.
void ProgramCommandLineTest::qtOptionsStillReachTheWindow()
{
    // Only the platform given on the command line lets the window open here.
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    // The device has to exist before the launch, or the port would not open. Locals go in reverse
    // order: the child program first, then the device, then the folder holding its link.
    devsim::DeviceSimulator device(folder.filePath(QStringLiteral("COM4")).toStdString());
    const QString trace = folder.filePath(QStringLiteral("line.log"));
    QProcessEnvironment environment = ChildProgram::velorinEnvironment(folder.filePath(QStringLiteral("COM4")), {});
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("ELEXS_TRACE"), trace);
    ChildProgram program(QStringLiteral(VELORIN_PATH), arguments, environment);
    QVERIFY2(program.launch(), qPrintable(program.errorString()));
    QElapsedTimer waited;
    waited.start();
    bool opened = false;
    // Ends at whichever comes first: the port opened, the program gone, or 20 seconds passed.
    // Until the log exists fileLines gives nothing, so early rounds simply find no match.
    while (!opened && program.running() && waited.elapsed() < 20000) {
        QTest::qWait(50);
        opened = fileLines(trace).join(QLatin1Char('\n')).contains(QLatin1String(" OPENCOM COM4:38400,N,8,2 -> 1"));
    }
    QVERIFY2(opened, qPrintable(program.stderrText()));
    // Catches a program that opened the port and then quit.
    QVERIFY2(program.running(), qPrintable(program.stderrText()));
}

void ProgramCommandLineTest::everyProgramTellsThePackagesVersion_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("velorin") << QStringLiteral(VELORIN_PATH);
    QTest::newRow("velorin-log") << QStringLiteral(VELORIN_LOG_PATH);
    QTest::newRow("velorin-ports") << QStringLiteral(VELORIN_PORTS_PATH);
    QTest::newRow("velorin-devsim") << QStringLiteral(VELORIN_DEVSIM_PATH);
}

void ProgramCommandLineTest::everyProgramTellsThePackagesVersion()
{
    QFETCH(QString, program);
    // With an empty version the comparison below would accept a program that prints its name and
    // no version.
    QVERIFY(!packageVersion().isEmpty());
    const ProgramRun run = runProgram(program, {QStringLiteral("--version")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QFileInfo(program).fileName() + QLatin1Char(' ') + packageVersion() + QLatin1Char('\n'));
    QCOMPARE(run.err, QString());
}

// The test itself needs no display either: without a GUI application it runs on the same bare
// machine as the programs it starts.
QTEST_GUILESS_MAIN(ProgramCommandLineTest)
#include "test_program_command_line.moc"
