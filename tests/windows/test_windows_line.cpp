// The Windows library, ELEXS.dll, under Wine against the simulated device: the exchanges byte by
// byte as the device gets them, the line's settings as the terminal shows them, the read wait on
// a silent device, the program's COM4 mapped to another Windows port, and the line log, which
// the Linux reader takes as it takes a Linux one. Not here, since Wine cannot show it: a second
// program's open of the port held with no sharing, which Windows refuses and Wine lets through
// (WindowsRig.h lists what else only a Windows PC shows).
#include "WindowsRig.h"

#include "ChildProgram.h"

#include "EditorSaving.h"

#include "LineLog.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using devsim::DeviceSimulator;

namespace {

const QString kStartMode = QStringLiteral("COM4:38400,N,8,2");

QString valuesText(const QList<int> &values)
{
    QStringList words;
    for (int value : values)
        words << QString::number(value);
    return words.join(QLatin1Char(' '));
}

QList<int> repeatedByte(int value, int times)
{
    return QList<int>(times, value);
}

// The slave's settings, read from the slave itself as a program on it would see them.
std::optional<termios> slaveSettings(const std::string &slavePath)
{
    const int fd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    termios settings{};
    const bool read = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    return read ? std::optional<termios>(settings) : std::nullopt;
}

// What a line log says, as the Linux reader puts it together: one text per exchange (its kind,
// its values, its events) and the words of the lines outside them but the clock's.
struct LogReading {
    QStringList exchanges;
    QList<QList<int>> values; // per exchange, start then burst, -1 for a read in vain
    QStringList events;
    QStringList outside;
    int badLines = 0;
};

LogReading readLog(const QString &path)
{
    LogReading reading;
    const linelog::ReadFigures figures = linelog::readExchanges(
        {path.toStdString()},
        [&](linelog::Item &&item) {
            if (const auto *exchange = std::get_if<linelog::Exchange>(&item)) {
                QList<int> values;
                for (const auto &value : exchange->start)
                    if (value)
                        values.append(*value);
                for (const auto &value : exchange->burst)
                    if (value)
                        values.append(*value);
                reading.values.append(values);
                reading.exchanges.append(QStringLiteral("%1 on %2, %3 values%4")
                                             .arg(QString::fromLatin1(linelog::kindName(exchange->kind)),
                                                  QString::fromStdString(exchange->port))
                                             .arg(values.size())
                                             .arg(exchange->cut ? QStringLiteral(", cut") : QString()));
                for (const linelog::Word word : exchange->events)
                    reading.events.append(QString::fromLatin1(linelog::wordName(word)));
                return;
            }
            const auto &line = std::get<linelog::OutsideLine>(item).line.line;
            if (line.word != linelog::Word::Clock)
                reading.outside.append(QString::fromLatin1(linelog::wordName(line.word)));
        });
    reading.badLines = int(figures.badLines);
    return reading;
}

} // namespace

class TestWindowsLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString problem = m_rig.setUp();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The Start cycle and a crop command as the program runs them: every byte the device gets,
    // in order, and every value read the device's own at its place.
    void exchangesGoOutByteExact()
    {
        const auto device = m_rig.device();
        START_CALLS(calls, m_rig.windowsCalls(roomyReadWait(), &callsProblem));
        CALL(opened, *calls, QStringLiteral("open ") + kStartMode);
        QCOMPARE(opened.values, QList<int>{1});
        QVERIFY(device->waitForSlaveOpen(true, 10s));

        CALL(cycle, *calls, QStringLiteral("cycle"));
        QVERIFY(device->waitForReceived(kStartCycleByteCount, 10s));
        QCOMPARE(receivedList(*device), asList(startCycleBytes()));
        QCOMPARE(cycle.values, startCycleAnswers(device->sent(), 1));
        QVERIFY(!cycle.values.contains(-1));

        device->clearReceived();
        STEP(*calls, QStringLiteral("crop 30"));
        CALL(burst, *calls, QStringLiteral("burst"));
        QVERIFY(device->waitForReceived(24, 10s));
        QCOMPARE(receivedList(*device), repeatedByte(30, 23) + QList<int>{DeviceSimulator::kCmdBurst});
        QCOMPARE(burst.values, answersOf(device->sent(), 3, DeviceSimulator::kBurstSamples));
        QVERIFY(!burst.values.contains(-1));

        STEP(*calls, QStringLiteral("close"));
        QVERIFY(device->waitForSlaveOpen(false, 10s));
        QVERIFY2(calls->quit(), qPrintable(calls->problem()));
    }

    // The frame the library set, as the terminal's own settings show it. The pseudo-terminal
    // keeps 8 data bits and no parity whatever is asked (so those two say little here); speed,
    // stop bits and the absent flow control come through as set.
    void lineSettings_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("twoStopBits");
        QTest::newRow("at start-up: 38400, 8 data bits, 2 stop bits") << kStartMode << true;
        QTest::newRow("chosen with a box: 38400, 8 data bits, 1 stop bit") << QStringLiteral("COM4:38400,N,8,1") << false;
    }
    void lineSettings()
    {
        QFETCH(QString, mode);
        QFETCH(bool, twoStopBits);
        const auto device = m_rig.device();
        START_CALLS(calls, m_rig.windowsCalls(roomyReadWait(), &callsProblem));
        CALL(opened, *calls, QStringLiteral("open ") + mode);
        QCOMPARE(opened.values, QList<int>{1});
        QVERIFY(device->waitForSlaveOpen(true, 10s));

        const std::optional<termios> settings = slaveSettings(device->slavePath());
        QVERIFY2(settings, "cannot read the slave's settings");
        QCOMPARE(cfgetospeed(&*settings), speed_t(B38400));
        QCOMPARE(cfgetispeed(&*settings), speed_t(B38400));
        QCOMPARE(settings->c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(bool(settings->c_cflag & PARENB), false);
        QCOMPARE(bool(settings->c_cflag & CSTOPB), twoStopBits);
        QCOMPARE(bool(settings->c_cflag & CRTSCTS), false);
        QCOMPARE(bool(settings->c_iflag & (IXON | IXOFF)), false);

        CALL(cycle, *calls, QStringLiteral("cycle"));
        QCOMPARE(cycle.values, startCycleAnswers(device->sent(), 1));
        STEP(*calls, QStringLiteral("close"));
        QVERIFY2(calls->quit(), qPrintable(calls->problem()));
    }

    // A silent device: a read after a command waits the whole read wait (Wine's timers are
    // Linux's, so the wait is as fine as on Linux; on Windows it is Windows' own), and a whole
    // Start cycle still ends well within a second, so the window never freezes.
    void readWaitOnSilentDevice_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("default read wait, 100 ms") << QString() << 100;
        QTest::newRow("ELEXS_READ_TIMEOUT_MS=250") << QStringLiteral("250") << 250;
    }
    void readWaitOnSilentDevice()
    {
        QFETCH(QString, setting);
        QFETCH(int, waitMs);
        const auto device = m_rig.device();
        device->setSilent(true);
        ElexsSettings settings;
        if (!setting.isEmpty())
            settings.append({QStringLiteral("ELEXS_READ_TIMEOUT_MS"), setting});
        START_CALLS(calls, m_rig.windowsCalls(settings, &callsProblem));
        CALL(opened, *calls, QStringLiteral("open ") + kStartMode);
        QCOMPARE(opened.values, QList<int>{1});

        STEP(*calls, QStringLiteral("send 3"));
        CALL(read, *calls, QStringLiteral("read 1"));
        QCOMPARE(read.values, QList<int>{-1});
        // Not a moment less than the wait, whatever the machine's load; a late wake-up is the
        // load's, so the upper bound is wide.
        QVERIFY2(read.ms >= waitMs - 1.0, qPrintable(QStringLiteral("the read gave up after %1 ms").arg(read.ms)));
        QVERIFY2(read.ms < waitMs + 2000.0, qPrintable(QStringLiteral("the read took %1 ms").arg(read.ms)));

        CALL(cycle, *calls, QStringLiteral("cycle"));
        QCOMPARE(cycle.values, QList<int>(kStartCycleSampleCount, -1));
        // About the wait and the 200 ms pause of the start exchange, 0.3 s by default.
        QVERIFY2(cycle.ms < 1000.0 + 4 * waitMs, qPrintable(QStringLiteral("a silent Start cycle took %1 ms").arg(cycle.ms)));
        QVERIFY2(cycle.ms >= 200.0, qPrintable(QStringLiteral("a silent Start cycle took only %1 ms").arg(cycle.ms)));
        STEP(*calls, QStringLiteral("close"));
        QVERIFY2(calls->quit(), qPrintable(calls->problem()));
    }

    // The program's COM4 mapped to the port Windows gave an adapter, by the variable or by the
    // ports files, the user's before the machine's; COM10 and above as \\.\COMn.
    void portNameMapped_data()
    {
        QTest::addColumn<QString>("variable");   // ELEXS_COM4, empty: unset
        QTest::addColumn<QString>("userFile");   // %APPDATA%\elexs\ports, empty: none
        QTest::addColumn<QString>("machineFile"); // %PROGRAMDATA%\elexs\ports, empty: none
        QTest::addColumn<QString>("port");       // where the device is
        QTest::newRow("ELEXS_COM4=COM7") << QStringLiteral("COM7") << QString() << QString() << QStringLiteral("com7");
        QTest::newRow("ELEXS_COM4=\\\\.\\COM12") << QStringLiteral("\\\\.\\COM12") << QString() << QString()
                                                 << QStringLiteral("com12");
        QTest::newRow("the user's ports file: COM4 COM7") << QString() << QStringLiteral("COM4 COM7\n") << QString()
                                                           << QStringLiteral("com7");
        QTest::newRow("the machine's ports file: COM4 COM7") << QString() << QString() << QStringLiteral("COM4 COM7\n")
                                                              << QStringLiteral("com7");
        QTest::newRow("the user's ports file: com4 COM7, a name in any case") << QString() << QStringLiteral("com4 COM7\n")
                                                                            << QString() << QStringLiteral("com7");
        QTest::newRow("ELEXS_COM4=com7") << QStringLiteral("com7") << QString() << QString() << QStringLiteral("com7");
        QTest::newRow("the user's file before the machine's") << QString() << QStringLiteral("COM4 COM7\n")
                                                               << QStringLiteral("COM4 COM8\n") << QStringLiteral("com7");
        QTest::newRow("the variable before the files") << QStringLiteral("COM7") << QStringLiteral("COM4 COM8\n")
                                                        << QStringLiteral("COM4 COM9\n") << QStringLiteral("com7");
    }
    void portNameMapped()
    {
        QFETCH(QString, variable);
        QFETCH(QString, userFile);
        QFETCH(QString, machineFile);
        QFETCH(QString, port);
        const QString userPorts = userPortsFile();
        const QString machinePorts = m_rig.prefix.programData() + QStringLiteral("/elexs/ports");
        QVERIFY(writePorts(userPorts, userFile.toUtf8()));
        QVERIFY(writePorts(machinePorts, machineFile.toUtf8()));
        const auto device = m_rig.device(port);
        ElexsSettings settings = roomyReadWait();
        if (!variable.isEmpty())
            settings.append({QStringLiteral("ELEXS_COM4"), variable});
        START_CALLS(calls, m_rig.windowsCalls(settings, &callsProblem));

        CALL(opened, *calls, QStringLiteral("open ") + kStartMode);
        QVERIFY(writePorts(userPorts, {}));
        QVERIFY(writePorts(machinePorts, {}));
        QVERIFY2(opened.values == QList<int>{1}, qPrintable(calls->problem()));
        QVERIFY(device->waitForSlaveOpen(true, 10s));
        CALL(cycle, *calls, QStringLiteral("cycle"));
        QCOMPARE(cycle.values, startCycleAnswers(device->sent(), 1));
        QVERIFY(!cycle.values.contains(-1));
        STEP(*calls, QStringLiteral("close"));
        QVERIFY2(calls->quit(), qPrintable(calls->problem()));
    }

    // A ports file as Notepad, Windows PowerShell 5 (echo COM4 COM7 > ports: UTF-16LE with a
    // BOM, CR LF) or another editor saves it maps COM4 to the port it names; one in an encoding
    // no reader can be sure of is told, with how to save it on Windows, and skipped.
    void portsFileAsAnEditorSavesIt_data() { addSavingRows(); }
    void portsFileAsAnEditorSavesIt()
    {
        QFETCH(Saving, saving);
        QFETCH(QString, refusal);
        const QString userPorts = userPortsFile();
        // The mapping first, as echo COM4 COM7 > ports leaves it: a mark misread would spoil it.
        const QByteArray bytes = savedAs(saving, "COM4 COM7  # \u00fcber USB\n# the seeder\u00b4s port\n");
        QFile::remove(messagesFile());
        QVERIFY(writePorts(userPorts, bytes));
        const auto device = m_rig.device(QStringLiteral("com7"));
        START_CALLS(calls, m_rig.windowsCalls(roomyReadWait(), &callsProblem));
        CALL(opened, *calls, QStringLiteral("open ") + kStartMode);
        QFile::remove(userPorts);
        if (!refusal.isEmpty()) {
            const QString told = refusal + QStringLiteral("in Notepad: Save as, Encoding UTF-8; in PowerShell: Out-File "
                                                          "-Encoding utf8); it is skipped");
            const QString messages = messagesText();
            QVERIFY2(messages.contains(QStringLiteral("\\AppData\\Roaming\\elexs\\ports: ") + told), qPrintable(messages));
            QVERIFY2(messages.contains(QLatin1String("ELEXS: cannot read the ports file C:\\users\\")), qPrintable(messages));
            QVERIFY(!device->waitForSlaveOpen(true, 100ms));
            STEP(*calls, QStringLiteral("close"));
            QVERIFY2(calls->quit(), qPrintable(calls->problem()));
            return;
        }
        QVERIFY2(opened.values == QList<int>{1}, qPrintable(calls->problem()));
        QVERIFY(device->waitForSlaveOpen(true, 10s));
        CALL(cycle, *calls, QStringLiteral("cycle"));
        QCOMPARE(cycle.values, startCycleAnswers(device->sent(), 1));
        QVERIFY2(!messagesText().contains(QLatin1String("ELEXS")), qPrintable(messagesText()));
        STEP(*calls, QStringLiteral("close"));
        QVERIFY2(calls->quit(), qPrintable(calls->problem()));
    }

    // What the library tells a technician on Windows gives Windows' examples and range, and shows
    // a Windows path as it is typed: a ports file's bad lines, then a port that is not there.
    void messagesGiveWindowsExamples()
    {
        const QString userPorts = userPortsFile();
        QFile::remove(messagesFile());
        QVERIFY(writePorts(userPorts, "nonsense\r\nCOM0 COM7\r\nCOM4\r\nCOM4 /dev/ttyUSB0\r\ncom4 COM7\r\n"));
        {
            const auto device = m_rig.device(QStringLiteral("com7"));
            START_CALLS(calls, m_rig.windowsCalls(roomyReadWait(), &callsProblem));
            CALL(opened, *calls, QStringLiteral("open ") + kStartMode);
            QFile::remove(userPorts);
            QVERIFY2(opened.values == QList<int>{1}, qPrintable(calls->problem()));
            const QString file = QStringLiteral("\\AppData\\Roaming\\elexs\\ports:");
            const QString messages = messagesText();
            for (const QString &told :
                 {file + QStringLiteral("1: not a port mapping; expected COM<n> and the Windows port it stands for, "
                                        "e.g. COM4 COM7 or COM4 \\\\.\\COM12; this line is ignored"),
                  file + QStringLiteral("2: not a port name; expected COM1 to COM255, without a leading zero; "
                                        "this line is ignored"),
                  file + QStringLiteral("3: no Windows port after the port name, e.g. COM4 COM7; this line is ignored"),
                  file + QStringLiteral("4: the device must be a Windows port name, COM1 to COM255, e.g. COM7 or "
                                        "\\\\.\\COM12; this line is ignored"),
                  QStringLiteral("ELEXS: C:\\users\\")})
                QVERIFY2(messages.contains(told), qPrintable(messages));
            QVERIFY2(!messages.contains(QLatin1String("/dev/")), qPrintable(messages));
            STEP(*calls, QStringLiteral("close"));
            QVERIFY2(calls->quit(), qPrintable(calls->problem()));
        }
        {
            START_CALLS(calls, m_rig.windowsCalls({{QStringLiteral("ELEXS_COM4"), QStringLiteral("\\\\.\\COM99")}}, &callsProblem));
            CALL(opened, *calls, QStringLiteral("open ") + kStartMode);
            QCOMPARE(opened.values, QList<int>{0});
            const QString messages = messagesText();
            QVERIFY2(messages.contains(QLatin1String("ELEXS: cannot open COM4 (\\\\.\\COM99, from ELEXS_COM4 in the environment): ")),
                     qPrintable(messages));
            QVERIFY2(calls->quit(), qPrintable(calls->problem()));
        }
        // A record folder with a blank that cannot be used: named as it was typed.
        const QString record = m_rig.prefix.appData() + QStringLiteral("/elexs/record");
        QVERIFY(QDir().mkpath(m_rig.prefix.onDriveC(QStringLiteral("elexs/Anna Maria"))));
        QFile plain(m_rig.prefix.onDriveC(QStringLiteral("elexs/Anna Maria/plain file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QFile setting(record);
        const QByteArray lines("record on\r\nfolder C:\\elexs\\Anna Maria\\plain file\r\n");
        QVERIFY(setting.open(QIODevice::WriteOnly | QIODevice::Truncate) && setting.write(lines) == lines.size());
        setting.close();
        const auto device = m_rig.device();
        START_CALLS(calls, m_rig.windowsCalls(roomyReadWait(), &callsProblem));
        CALL(opened, *calls, QStringLiteral("open ") + kStartMode);
        QFile::remove(record);
        const QString messages = messagesText();
        QVERIFY2(messages.contains(QLatin1String("ELEXS: cannot keep the record in C:\\elexs\\Anna Maria\\plain file: ")),
                 qPrintable(messages));
        STEP(*calls, QStringLiteral("close"));
        QVERIFY2(calls->quit(), qPrintable(calls->problem()));
    }

    // A program started with its standard error closed (2>&-, or by a launcher that closes it)
    // has the library's messages in the messages file, as one started from the Start menu; one
    // whose standard error is a file has them there, and not in the messages file.
    void messagesWithStandardErrorClosed_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("standard error closed") << true;
        QTest::newRow("standard error a file") << false;
    }
    void messagesWithStandardErrorClosed()
    {
        QFETCH(bool, closed);
        QFile::remove(messagesFile());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QByteArray errorFile = folder.filePath(QStringLiteral("error output")).toLocal8Bit();
        QProcessEnvironment environment = m_rig.prefix.environment();
        environment.insert(QStringLiteral("ELEXS_COM4"), QStringLiteral("\\\\.\\COM99"));
        ChildProgram program(WinePrefix::wine(),
                             {windowsBin() + QStringLiteral("/elexs-calls.exe"), QStringLiteral("open ") + kStartMode,
                              QStringLiteral("quit")},
                             environment, [closed, path = errorFile.constData()] {
                                 if (closed) {
                                     ::close(STDERR_FILENO);
                                     return;
                                 }
                                 const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                 ::dup2(fd, STDERR_FILENO);
                                 ::close(fd);
                             });
        QVERIFY2(program.launch(), qPrintable(program.errorString()));
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitCode(), 0);
        const QString told = QStringLiteral("ELEXS: cannot open COM4 (\\\\.\\COM99, from ELEXS_COM4 in the environment): ");
        QFile error(QString::fromLocal8Bit(errorFile));
        const QString errorText = error.open(QIODevice::ReadOnly) ? QString::fromUtf8(error.readAll()) : QString();
        const QString messages = messagesText();
        QVERIFY2(messages.contains(told) == closed, qPrintable(messages));
        QVERIFY2(errorText.contains(told) == !closed, qPrintable(errorText));
    }

    // One session (a Start, a crop, a late answer, the cable pulled and put back) through the
    // Windows library and through the Linux one, each with its line log: the Linux reader finds
    // the same exchanges in both, the Windows log has LF line ends only, and velorin-log's table
    // of it has a row for each exchange.
    void lineLogReadsAsALinuxOne()
    {
        const QString windowsLog = m_rig.prefix.onDriveC(QStringLiteral("elexs/session.log"));
        QFile::remove(windowsLog);
        QTemporaryDir linuxFolder;
        const QString linuxLog = linuxFolder.filePath(QStringLiteral("session.log"));

        QString problem;
        LogReading windows, linux_;
        QList<QList<int>> windowsAnswers, linuxAnswers;
        runSession(true, WinePrefix::windowsPathOnC(QStringLiteral("elexs/session.log")), windowsAnswers, problem);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("under Wine: ") + problem));
        runSession(false, linuxLog, linuxAnswers, problem);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("on Linux: ") + problem));

        QFile file(windowsLog);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(windowsLog + QStringLiteral(": no line log")));
        const QByteArray text = file.readAll();
        QVERIFY2(!text.contains('\r'), "the Windows line log has CR LF line ends");
        windows = readLog(windowsLog);
        linux_ = readLog(linuxLog);
        QCOMPARE(windows.badLines, 0);
        QCOMPARE(windows.exchanges, linux_.exchanges);
        QCOMPARE(windows.outside, linux_.outside);
        QCOMPARE(windows.events, linux_.events);
        QCOMPARE(windows.events, (QStringList{QStringLiteral("LOST"), QStringLiteral("BACK")}));
        // What the logs read is what the programs read, and every value one the device sent at
        // that place (the late and the lost cycles have -1 where the Linux one may differ).
        QCOMPARE(windows.values.size(), windowsAnswers.size());
        for (int i = 0; i < windows.values.size(); ++i) {
            QCOMPARE(windows.values[i], windowsAnswers[i]);
            QCOMPARE(linux_.values[i], linuxAnswers[i]);
        }
        for (int i : {0, 1, 3, 5}) {
            QVERIFY2(windows.values[i] == linux_.values[i],
                     qPrintable(QStringLiteral("exchange %1: %2 under Wine, %3 on Linux").arg(i).arg(valuesText(windows.values[i]), valuesText(linux_.values[i]))));
            QVERIFY(!windows.values[i].contains(-1));
        }

        QProcess cycles;
        const QString table = linuxFolder.filePath(QStringLiteral("cycles.csv"));
        cycles.start(linuxProgram("velorin-log"), {QStringLiteral("cycles"), QStringLiteral("-o"), table, windowsLog});
        QVERIFY(cycles.waitForFinished(60000));
        QVERIFY2(cycles.exitCode() == 0, cycles.readAllStandardError().constData());
        QFile rows(table);
        QVERIFY(rows.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = rows.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 1 + windows.exchanges.size());
        QVERIFY(lines.at(1 + 4).contains("lost"));
        QVERIFY(lines.at(1 + 5).contains("back"));
    }

    void cleanupTestCase()
    {
        m_rig.prefix.end();
    }

private:
    QString userPortsFile() const { return m_rig.prefix.appData() + QStringLiteral("/elexs/ports"); }
    // A ports file holding bytes exactly as given, its folder made; no file when there are none.
    static bool writePorts(const QString &path, const QByteArray &bytes)
    {
        QFile::remove(path);
        if (bytes.isEmpty())
            return true;
        QFile file(path);
        return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size();
    }

    // Where the library's lines go under Wine, whose pipes show no room for them.
    QString messagesFile() const
    {
        return QFileInfo(m_rig.prefix.appData()).path() + QStringLiteral("/Local/elexs/messages.log");
    }
    QString messagesText() const
    {
        QFile file(messagesFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The session, on a device of its own with the same values each time: through Windows'
    // library under Wine, or Linux's natively; what each exchange read, in answers.
    void runSession(bool underWine, const QString &logPath, QList<QList<int>> &answers, QString &problem)
    {
        answers.clear();
        std::unique_ptr<DeviceSimulator> device = m_rig.device();
        std::vector<uint8_t> values;
        for (int i = 1; i <= 200; ++i)
            values.push_back(uint8_t(i));
        device->useValues(values);
        ElexsSettings settings = roomyReadWait();
        settings.append({QStringLiteral("ELEXS_TRACE"), logPath});
        if (!underWine)
            settings.append({QStringLiteral("ELEXS_COM4"), QString::fromStdString(device->linkPath())});
        const auto calls = underWine ? m_rig.windowsCalls(settings, &problem) : WindowsRig::linuxCalls(settings, &problem);
        if (!calls)
            return;
        const auto run = [&](const QString &command) -> std::optional<CallsProgram::Result> {
            if (!problem.isEmpty())
                return std::nullopt;
            auto result = calls->run(command);
            if (!result)
                problem = calls->problem();
            return result;
        };
        const auto record = [&](const std::optional<CallsProgram::Result> &result) {
            if (result)
                answers.append(result->values);
        };
        run(QStringLiteral("open ") + kStartMode);
        if (!device->waitForSlaveOpen(true, 10s) && problem.isEmpty())
            problem = QStringLiteral("the port did not open");
        record(run(QStringLiteral("cycle")));
        run(QStringLiteral("crop 30"));
        record(run(QStringLiteral("burst")));
        // Past the read wait: dropped.
        device->answerOneStartSampleLate(5, 500ms);
        record(run(QStringLiteral("cycle")));
        waitUntilQuiet(*device);
        record(run(QStringLiteral("cycle")));
        device->unplug();
        record(run(QStringLiteral("cycle")));
        device->replug();
        // Longer than the 200 ms between tries, so that the next cycle's first call reopens.
        run(QStringLiteral("pause 500"));
        record(run(QStringLiteral("cycle")));
        run(QStringLiteral("close"));
        if (problem.isEmpty() && !calls->quit())
            problem = calls->problem();
    }

    WindowsRig m_rig;
};

QTEST_GUILESS_MAIN(TestWindowsLine)
#include "test_windows_line.moc"
