// Opening a port: what the library accepts, what it refuses and how it tells the operator.
#include "DeviceSimulator.h"
#include "ElexsTestSupport.h"
#include "elexs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using devsim::DeviceSimulator;

namespace {

// The kinds of path prepare() can put behind COM4. Busy is the one kind that also holds something
// open, a locked descriptor in m_lockHolder, until releaseLock().
enum class Target { RegularFile, Directory, DevNull, Missing, PathTooLong, NameTooLong, Busy };

} // namespace

// Lets QTest carry a Target through addColumn and QFETCH. It has to stand outside the unnamed
// namespace, because the macro specialises a template of Qt's.
Q_DECLARE_METATYPE(Target)

class TestElexsOpen : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this before every test function and every data row, so no row sees a port, a lock
    // or a simulator left by the row before.
    void init()
    {
        m_line = std::make_unique<LinkedDevice>();
        const QByteArray device = m_line->device.linkPath().c_str();
        // Every port a row names leads to the device, so only the mode string can fail.
        for (const char *name : {"ELEXS_COM0", "ELEXS_COM1", "ELEXS_COM04", "ELEXS_COM255",
                                 "ELEXS_COM256"})
            m_env.push_back(std::make_unique<ScopedEnv>(name, device));
    }
    // Also runs after a failed check, which returns from the test at once, so a port or lock the
    // test had no time to give up is given up here. The port is closed while its device still
    // exists, and the simulator goes last.
    void cleanup()
    {
        CLOSECOM();
        releaseLock();
        m_env.clear();
        m_line.reset();
    }

    void badModeStringsOpenNothing_data()
    {
        QTest::addColumn<QByteArray>("mode");
        // Most rows bend one part of a valid mode. Two numbers are chosen to wrap: 4294967297 is
        // 2^32 + 1 and would become COM1, which init() maps to the device, and
        // 18446744073709590016 is 2^64 + 38400 and would become a valid speed.
        const char *const modes[] = {
            "",
            "COM4",
            "COM4:",
            "COM4:38400",
            "COM4:38400,N",
            "COM4:38400,N,8",
            "COM4:38400,N,8,",
            "COM4:38400,N,8,2,",
            "COM4:38400,N,8,2 ",
            " COM4:38400,N,8,2",
            "COM4: 38400,N,8,2",
            "COM4:38400,N,8,2\n",
            "COM4:38400,N,8,2x",
            "COM4:38400,N,8,22",
            "com4:38400,N,8,2",
            "COM4:38400,n,8,2",
            "COM0:38400,N,8,2",
            "COM04:38400,N,8,2",
            "COM256:38400,N,8,2",
            "COM4294967297:38400,N,8,2",
            "COM-4:38400,N,8,2",
            "COM+4:38400,N,8,2",
            "COM:38400,N,8,2",
            "LPT1:38400,N,8,2",
            "COM4;38400,N,8,2",
            "COM4:38400;N;8;2",
            "COM4:38401,N,8,2",
            "COM4:0,N,8,2",
            "COM4:038400,N,8,2",
            "COM4:-38400,N,8,2",
            "COM4:99999999999999999999,N,8,2",
            "COM4:18446744073709590016,N,8,2",
            "COM4:38400.0,N,8,2",
            "COM4:38400,X,8,2",
            "COM4:38400,,8,2",
            "COM4:38400,NN,8,2",
            "COM4:38400,N,4,2",
            "COM4:38400,N,9,2",
            "COM4:38400,N,08,2",
            "COM4:38400,N,8,0",
            "COM4:38400,N,8,3",
            "COM4:38400,N,8,1.5",
            "COM4:38400,N,8,2\xff",
        };
        // Percent encoding keeps the row names printable: the newline shows as %0A and the byte
        // 0xff as %FF.
        for (const char *mode : modes)
            QTest::newRow(QByteArray(mode).toPercentEncoding().constData()) << QByteArray(mode);
        // A valid mode with 100000 more digits behind it, to try both the check for trailing text
        // and the length of the message.
        QTest::newRow("very long") << QByteArray("COM4:38400,N,8,2") + QByteArray(100000, '2');
    }
    void badModeStringsOpenNothing()
    {
        QFETCH(QByteArray, mode);
        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM(mode.constData()), 0);
        const QStringList lines = stderrLines.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QLatin1String("ELEXS: OPENCOM refused the mode")),
                 qPrintable(lines.first()));
        // The message may not repeat an overlong mode in full: the "very long" row passes in over
        // 100000 bytes.
        QVERIFY(lines.first().size() < 1024);
        QCOMPARE(READBYTE(), -1);
    }

    // A null pointer is refused like a bad string, with 0 and one line, and must not be read
    // through.
    void nullModeOpensNothing()
    {
        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM(nullptr), 0);
        QCOMPARE(stderrLines.lines().size(), 1);
    }

    // Every valid mode opens without a word on standard error and sets the line as asked.
    void deviceSeesTheLineSettings_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<unsigned long>("baud");
        QTest::addColumn<int>("stopBits");
        QTest::newRow("start-up") << QByteArray("COM4:38400,N,8,2") << 38400ul << 2;
        QTest::newRow("port change") << QByteArray("COM4:38400,N,8,1") << 38400ul << 1;
        QTest::newRow("slow") << QByteArray("COM4:1200,N,8,2") << 1200ul << 2;
        QTest::newRow("fast") << QByteArray("COM4:230400,N,8,1") << 230400ul << 1;
        QTest::newRow("even, 7 bits") << QByteArray("COM4:1200,E,7,1") << 1200ul << 1;
        // COM1 here and COM255 below reach the simulator through the variables set in init().
        QTest::newRow("odd, 5 bits") << QByteArray("COM1:115200,O,5,2") << 115200ul << 2;
        QTest::newRow("highest port") << QByteArray("COM255:9600,N,6,1") << 9600ul << 1;
    }
    void deviceSeesTheLineSettings()
    {
        QFETCH(QByteArray, mode);
        QFETCH(unsigned long, baud);
        QFETCH(int, stopBits);
        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM(mode.constData()), 1);
        QCOMPARE(stderrLines.lines(), QStringList());

        // A pseudo-terminal forces 8 data bits and no parity whatever is asked, so the speed
        // and the stop bits are what tell the rows apart at the device.
        const auto line = m_line->device.lineSettings();
        // An empty result ends the test here, before the lines below look into it.
        QVERIFY(line);
        QCOMPARE(line->baud, baud);
        QCOMPARE(line->dataBits, 8);
        QCOMPARE(line->parity, 'N');
        QCOMPARE(line->stopBits, stopBits);

        // Raw, unflowed line: with echo the device would get its own samples back, with
        // translation or XON/XOFF some sample values would change or vanish.
        const int probe = ::open(m_line->device.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        QVERIFY(probe >= 0);
        termios t{};
        // Terminal settings belong to the terminal and not to a descriptor, so this second open
        // sees what the library set through its own.
        QCOMPARE(::tcgetattr(probe, &t), 0);
        ::close(probe);
        // With ICANON a byte would wait for the end of a line, and with ISIG a sample of 3, the
        // usual interrupt character, would be taken as Ctrl-C.
        QVERIFY(!(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)));
        // Each of these alters or swallows input: ICRNL turns 13 into 10, ISTRIP turns 200 into
        // 72, and IXON takes 17 and 19 as flow control.
        QVERIFY(!(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP)));
        // Output processing could add bytes to what is sent, such as a 13 before every 10.
        QVERIFY(!(t.c_oflag & OPOST));
        QVERIFY(!(t.c_cflag & CRTSCTS));
        // CLOCAL ignores the modem control lines, so a cable without carrier detect still works;
        // CREAD switches the receiver on.
        QVERIFY(t.c_cflag & CLOCAL);
        QVERIFY(t.c_cflag & CREAD);
    }

    void unusableDevicesFailAtOnceWithOneLine_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("regular file") << Target::RegularFile << "not a terminal";
        QTest::newRow("directory") << Target::Directory << "not a terminal";
        QTest::newRow("/dev/null") << Target::DevNull << "not a terminal";
        QTest::newRow("missing") << Target::Missing << "no such device";
        QTest::newRow("path too long") << Target::PathTooLong << "too long";
        QTest::newRow("name too long") << Target::NameTooLong << "too long";
        QTest::newRow("held by another") << Target::Busy << "another program is using the port";
    }
    void unusableDevicesFailAtOnceWithOneLine()
    {
        QFETCH(Target, target);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        // For Target::Busy this also takes the lock, so it has to come before OPENCOM.
        const QByteArray path = prepare(target, folder);
        ScopedEnv port("ELEXS_COM4", path);

        CapturedStderr stderrLines;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 0);
        // A refusal has to come straight away, also for a port that is held: no waiting for the
        // other program to let go.
        QVERIFY(clock.elapsed() < 500);
        const QStringList lines = stderrLines.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QLatin1String("ELEXS: cannot open COM4 (")),
                 qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(reason), qPrintable(lines.first()));
        // Leaves out the two overlong rows, whose paths have 5005 and more than 300 bytes; for
        // them only the reason is checked.
        if (path.size() < 100)
            QVERIFY(lines.first().contains(QString::fromLocal8Bit(path)));
        // Where the device is missing, the line also names the variable that chose the path, so
        // the operator knows what to correct.
        if (target == Target::Missing)
            QVERIFY(lines.first().contains(QLatin1String("ELEXS_COM4")));
        QCOMPARE(READBYTE(), -1);
        releaseLock();
    }

    // COM200 stands for /dev/ttyS199. The open is expected to fail, and its message is how the
    // test learns which path was chosen.
    void theDefaultDeviceIsTtySOfThePortNumberLessOne()
    {
        ScopedEnv unset("ELEXS_COM200", QByteArray());
        // No ports file of this machine or user may map it.
        QTemporaryDir folder;
        ScopedEnv config("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
        ScopedEnv system("ELEXS_SYSTEM_DIR_FOR_TESTS", folder.path().toLocal8Bit());
        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM("COM200:38400,N,8,2"), 0);
        const QStringList lines = stderrLines.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QLatin1String("(/dev/ttyS199, the default)")),
                 qPrintable(lines.first()));
    }

    // 0 and 60001 are numbers out of range, and the 20 digits do not fit 64 bits. " 100" and
    // "0x64" would come to 100 if read leniently, the same as the default, so for them only the
    // warning shows that they were refused.
    void badReadTimeoutFallsBackWithOneWarning_data()
    {
        QTest::addColumn<QByteArray>("value");
        for (const char *value : {"abc", "-5", "0", "60001", "99999999999999999999", "12ms",
                                  " 100", "1e3", "0x64"})
            QTest::newRow(value) << QByteArray(value);
    }
    void badReadTimeoutFallsBackWithOneWarning()
    {
        QFETCH(QByteArray, value);
        ScopedEnv timeout("ELEXS_READ_TIMEOUT_MS", value);
        // With no answer coming, READBYTE waits out the whole timeout, which makes the value in
        // force measurable.
        m_line->device.setSilent(true);

        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1); // the same bad value: no second warning
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(READBYTE(), -1);
        // Taken before the captured lines are read, so that work does not count as waiting.
        const qint64 waited = clock.elapsed();
        const QStringList lines = stderrLines.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QLatin1String("ELEXS: ELEXS_READ_TIMEOUT_MS=")),
                 qPrintable(lines.first()));
        // The default is 100 ms, with 1 ms allowed for rounding. A "12ms" taken as 12 would fall
        // below the lower bound, and a 60001 taken as it stands would pass the upper one.
        QVERIFY2(waited >= 99 && waited < 1000, qPrintable(QString::number(waited) + " ms"));
    }

    void readTimeoutIsTaken()
    {
        ScopedEnv timeout("ELEXS_READ_TIMEOUT_MS", "300");
        m_line->device.setSilent(true);
        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(READBYTE(), -1);
        const qint64 waited = clock.elapsed();
        QCOMPARE(stderrLines.lines(), QStringList());
        // The lower bound lies well above the default of 100 ms, so a setting that was ignored
        // fails here.
        QVERIFY2(waited >= 299 && waited < 2000, qPrintable(QString::number(waited) + " ms"));
    }

    void noDescriptorLeaksOverManyOpens()
    {
        QTemporaryDir folder;
        const QByteArray slave = m_line->device.slavePath().c_str();
        const QByteArray regular = prepare(Target::RegularFile, folder);
        // Counted before CapturedStderr exists and compared after its block has ended, so its own
        // descriptors stay out of the comparison.
        const int before = openDescriptorCount();
        {
            CapturedStderr quiet;
            // A path that leaks one descriptor each time adds 40 to the count.
            for (int round = 0; round < 40; ++round) {
                {
                    ScopedEnv port("ELEXS_COM4", slave);
                    QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
                    QCOMPARE(OPENCOM("COM4:38400,N,8,1"), 1); // reopening closes first
                    CLOSECOM();
                    QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
                    QCOMPARE(OPENCOM("COM4:bad"), 0); // closes the open port too
                    prepare(Target::Busy, folder);
                    QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 0);
                    // Without this the lock would make the first open of the next round fail, and
                    // its descriptor would be counted as a leak.
                    releaseLock();
                }
                // Refusals of different kinds: paths that exist but are no terminal, and one that
                // does not exist. None may leave a descriptor behind.
                for (const QByteArray &path :
                     {regular, QByteArray("/dev/null"), QByteArray("/nonexistent/tty"),
                      folder.path().toLocal8Bit()}) {
                    ScopedEnv port("ELEXS_COM4", path);
                    QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 0);
                }
            }
        }
        QCOMPARE(openDescriptorCount(), before);
    }

    // As root nothing is refused, so the probe runs as nobody against a port only root may open.
    void permissionDeniedNamesTheRemedy()
    {
        const QByteArray slave = m_line->device.slavePath().c_str();
        // Read and write for the owner alone, so the account the probe runs under is turned away.
        QCOMPARE(::chmod(slave.constData(), 0600), 0);

        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set in the probe's environment only; this process keeps its own.
        environment.insert(QStringLiteral("ELEXS_COM9"), QString::fromLocal8Bit(slave));
        probe.setProcessEnvironment(environment);
        // A text that is not empty says why the probe could not be run, and the test is then
        // skipped, not failed.
        if (const QString cannot = runProbeAsNobody(probe, {QStringLiteral("COM9:38400,N,8,2")}); !cannot.isEmpty())
            QSKIP(qPrintable(cannot));
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("0"));
        const QList<QByteArray> lines = probe.readAllStandardError().trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains("permission denied"), lines.first().constData());
        QVERIFY2(lines.first().contains("dialout group"), lines.first().constData());
    }

private:
    // Builds the path for a target and whatever has to exist there. The file goes into the
    // caller's folder and vanishes with it; the lock for Busy stays until releaseLock().
    QByteArray prepare(Target target, const QTemporaryDir &folder)
    {
        const QByteArray base = folder.path().toLocal8Bit();
        switch (target) {
        case Target::RegularFile: {
            QFile file(folder.filePath(QStringLiteral("plain-file")));
            file.open(QIODevice::WriteOnly);
            file.write("not a port");
            return base + "/plain-file";
        }
        case Target::Directory:
            return base;
        case Target::DevNull:
            return "/dev/null";
        case Target::Missing:
            // Never created, so the name is missing in a folder that does exist.
            return base + "/ttyUSB7";
        case Target::PathTooLong:
            // Longer as a whole than Linux's limit of 4096 bytes for a path.
            return "/dev/" + QByteArray(5000, 'p');
        case Target::NameTooLong:
            // Here a single name breaks the limit, usually 255 bytes, while the path as a whole
            // stays well within its own.
            return base + '/' + QByteArray(300, 'n');
        case Target::Busy:
            // A lock still held would be lost from m_lockHolder by the assignment below, and would
            // also keep the new one from being taken.
            releaseLock();
            // A flock belongs to the open file, not to the process, so this one counts as another
            // program's although the test holds it itself. O_CLOEXEC keeps it from passing to a
            // child process, which would prolong the lock.
            m_lockHolder = ::open(m_line->device.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ::flock(m_lockHolder, LOCK_EX | LOCK_NB);
            return m_line->device.slavePath().c_str();
        }
        return {};
    }
    // Closing the descriptor frees the lock with it. The -1 makes a second call do nothing, as
    // when a test has released the lock and cleanup() follows.
    void releaseLock()
    {
        if (m_lockHolder >= 0)
            ::close(m_lockHolder);
        m_lockHolder = -1;
    }

    std::unique_ptr<LinkedDevice> m_line;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    // Descriptor that holds the Busy lock, or -1 when there is none.
    int m_lockHolder = -1;
};

QTEST_GUILESS_MAIN(TestElexsOpen)
#include "test_elexs_open.moc"
