// The real program, started as a second process against a simulated device, when its standard
// error takes nothing: a pipe that is full and that nobody reads (`velorin 2>&1 | less` left on
// its first page, a journal that takes no more), or no standard error at all (`velorin 2>&-`, a
// launcher that closes it). A start-up that waited on the pipe would never open the port; the
// wait for that is bounded generously, for a hang, and nothing is timed.
#include "FullPipe.h"
#include "RobustnessSupport.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A device on COM4, named on the last line of the user's ports file after 2,000 lines of junk,
// so that the library reads (and tells, or counts) all of them before it opens the port.
struct ChildRig {
    QTemporaryDir folder;
    devsim::DeviceSimulator com4{folder.filePath(QStringLiteral("COM4")).toStdString()};
    const QString trace = folder.filePath(QStringLiteral("trace"));

    ChildRig()
    {
        writeFile(folder.filePath(QStringLiteral("config/elexs/ports")),
                  QByteArray("x\n").repeated(2000) + "COM4 "
                      + folder.filePath(QStringLiteral("COM4")).toLocal8Bit() + '\n');
    }

    // COM4 from the ports file, nothing behind COM3, a line log; and settings that have the
    // library and Qt speak during start-up: a bad read wait, no runtime folder.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env =
            ChildProgram::velorinEnvironment(QString(), folder.filePath(QStringLiteral("COM3")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("ELEXS_SYSTEM_DIR_FOR_TESTS"),
                   folder.filePath(QStringLiteral("no-system-folder")));
        env.insert(QStringLiteral("ELEXS_TRACE"), trace);
        env.insert(QStringLiteral("ELEXS_READ_TIMEOUT_MS"), QStringLiteral("soon"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        return env;
    }

    // True once the line log says the program opened COM4; false when it ended or did not get
    // there in half a minute.
    bool waitForCom4(ChildProgram &program) const
    {
        const QRegularExpression opened(QStringLiteral("^[0-9.]+ OPENCOM COM4:38400,N,8,2 -> 1$"));
        QElapsedTimer clock;
        clock.start();
        while (program.running() && clock.elapsed() < 30000) {
            if (!fileLines(trace).filter(opened).isEmpty())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    QString traceText() const { return fileLines(trace).join(QLatin1Char('\n')); }
};

QString descriptorTarget(qint64 pid, int fd)
{
    return QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)).symLinkTarget();
}

} // namespace

class StandardErrorTest : public QObject {
    Q_OBJECT

private slots:
    void aFullPipeHoldsNeitherTheStartNorThePort();
    void closedStandardDescriptorsAreNeverTheLine();
    void libraryNeverWritesIntoWhatHoldsDescriptorTwo_data();
    void libraryNeverWritesIntoWhatHoldsDescriptorTwo();
};

void StandardErrorTest::aFullPipeHoldsNeitherTheStartNorThePort()
{
    ChildRig rig;
    FullPipe pipe;
    QVERIFY(pipe.full());
    const int full = pipe.writeEnd();
    ChildProgram program(velorinPath(), {}, rig.environment(), [full] { ::dup2(full, STDERR_FILENO); });
    QVERIFY2(program.launch(), qPrintable(program.errorString()));
    QVERIFY2(rig.waitForCom4(program), qPrintable(rig.traceText()));
    QVERIFY(rig.com4.waitForSlaveOpen(true, 5s));
    QVERIFY(program.running());
    QVERIFY(pipe.full());
}

// Closed, they would be the numbers of the next files opened, the serial port's among them, and
// what is meant for standard error would go into those files.
void StandardErrorTest::closedStandardDescriptorsAreNeverTheLine()
{
    ChildRig rig;
    ChildProgram program(velorinPath(), {}, rig.environment(), [] {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
    });
    QVERIFY2(program.launch(), qPrintable(program.errorString()));
    QVERIFY2(rig.waitForCom4(program), qPrintable(rig.traceText()));
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        QCOMPARE(descriptorTarget(program.processId(), fd), QStringLiteral("/dev/null"));

    // The messages of the start-up (2,000 bad lines counted, the bad read wait) went nowhere;
    // the device got nothing, as a start-up sends it nothing, and the program runs on.
    QVERIFY(rig.com4.waitForSlaveOpen(true, 5s));
    QTest::qWait(200);
    QVERIFY(rig.com4.received().empty());
    QVERIFY(program.running());
}

// A program that leaves its standard descriptors closed, as elexs-calls does: the library's
// port, line log and record files are never 0, 1 or 2, so its messages (the 2,000 bad lines, the
// bad read wait) go nowhere rather than down the line or into the log.
void StandardErrorTest::libraryNeverWritesIntoWhatHoldsDescriptorTwo_data()
{
    QTest::addColumn<bool>("recorded"); // the record rather than the line log ELEXS_TRACE names
    QTest::newRow("the line log") << false;
    QTest::newRow("the record") << true;
}
void StandardErrorTest::libraryNeverWritesIntoWhatHoldsDescriptorTwo()
{
    QFETCH(bool, recorded);
    ChildRig rig;
    QProcessEnvironment environment = rig.environment();
    const QDir record(rig.folder.filePath(QStringLiteral("state/elexs")));
    if (recorded) {
        environment.remove(QStringLiteral("ELEXS_TRACE"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), rig.folder.filePath(QStringLiteral("state")));
        writeFile(rig.folder.filePath(QStringLiteral("config/elexs/record")), "record on\n");
    }
    ChildProgram program(QCoreApplication::applicationDirPath() + QStringLiteral("/elexs-calls"),
                         {QStringLiteral("open COM4:38400,N,8,2"), QStringLiteral("send 7"), QStringLiteral("close"),
                          QStringLiteral("quit")},
                         environment, [] {
                             ::close(STDIN_FILENO);
                             ::close(STDOUT_FILENO);
                             ::close(STDERR_FILENO);
                         });
    QVERIFY2(program.launch(), qPrintable(program.errorString()));
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    const QStringList parts = record.entryList(QDir::Files);
    QCOMPARE(parts.size(), recorded ? 1 : 0);
    const QStringList log = fileLines(recorded ? record.filePath(parts.at(0)) : rig.trace);
    const QString logText = log.join(QLatin1Char('\n'));
    QVERIFY2(!log.filter(QRegularExpression(QStringLiteral("^[0-9.]+ OPENCOM COM4:38400,N,8,2 -> 1$"))).isEmpty(),
             qPrintable(logText));
    QVERIFY2(!logText.contains(QLatin1String("ELEXS")), qPrintable(logText));
    QVERIFY(rig.com4.waitForReceived(1, 5s));
    QCOMPARE(rig.com4.receivedValues(), std::vector<uint8_t>{7});
}

QTEST_MAIN(StandardErrorTest)
#include "test_standard_error.moc"
