// The real velorin.exe from the Windows folder, under Wine, with its window on a private X
// display and the simulated device behind COM4 as a USB adapter would be (the prefix's
// dosdevices/com4 links to the simulator's terminal): what the operator sees and clicks, what the
// device gets, checked on the Linux side. The readouts are looked at on the screen: the same
// value gives the same picture, another value another one.
#include "DeviceTraffic.h"
#include "DeviceProtocol.h"
#include "TestFiles.h"
#include "WindowsVelorin.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Bounds for a loaded machine: a cycle takes a quarter of a second here.
constexpr auto kBytesWithin = 60s;
constexpr int kReadoutsWithinMs = 60000;
// After a replug the library tries the port again on the next cycles, each half a second apart.
constexpr int kBackWithinMs = 120000;

QString velorinExe()
{
    return QStringLiteral(VELORIN_WINDOWS_FOLDER) + QStringLiteral("/velorin.exe");
}

std::vector<uint8_t> cropCommandBytes(CropCode code)
{
    std::vector<uint8_t> bytes(kCropRepeatCount + 1, uint8_t(code));
    bytes.back() = CMD_BURST;
    return bytes;
}

QList<int> asList(const std::vector<uint8_t> &bytes)
{
    return QList<int>(bytes.begin(), bytes.end());
}

// The first count bytes the device got, once it has them.
QList<int> firstReceived(const devsim::DeviceSimulator &device, std::size_t count)
{
    device.waitForReceived(count, kBytesWithin);
    const std::vector<uint8_t> all = device.receivedValues();
    return asList(std::vector<uint8_t>(all.begin(), all.begin() + std::min(count, all.size())));
}

// The values of the line log's last count READBYTE lines.
QList<int> lastReads(const QString &logPath, int count)
{
    static const QRegularExpression read(QStringLiteral(" READBYTE -> (-?\\d+)$"));
    QList<int> values;
    for (const QString &line : fileLines(logPath)) {
        const QRegularExpressionMatch match = read.match(line);
        if (match.hasMatch())
            values.append(match.captured(1).toInt());
    }
    return values.mid(std::max<qsizetype>(0, values.size() - count));
}

} // namespace

class WindowLiveOnWindowsTest : public QObject {
    Q_OBJECT

    WinePrefix m_prefix;
    WineDesktop m_desktop;
    int m_logs = 0;

    std::unique_ptr<devsim::DeviceSimulator> device(const char *comName)
    {
        return std::make_unique<devsim::DeviceSimulator>(m_prefix.dosDevice(QLatin1String(comName)).toStdString());
    }

    // A fresh line log for a case: its Linux path, and the setting that gives its Windows path.
    QPair<QString, ElexsSettings> lineLog()
    {
        const QString relative = QStringLiteral("elexs/line-%1.log").arg(++m_logs);
        return {m_prefix.onDriveC(relative), {{QStringLiteral("ELEXS_TRACE"), WinePrefix::windowsPathOnC(relative)}}};
    }

private slots:
    void initTestCase();
    void startUpOpensCom4AndStartShowsTheDevicesValues();
    void cropButtonSendsItsCommand_data();
    void cropButtonSendsItsCommand();
    void autoBringsTheReadingsBackAfterAnUnplug();
    void com3BoxMovesTheLineToCom3();
    void portsFileWrittenByPowerShellMapsCom4();
    void commandLineIsAnsweredWithNoWindow_data();
    void commandLineIsAnsweredWithNoWindow();
};

void WindowLiveOnWindowsTest::initTestCase()
{
    QVERIFY2(QFileInfo::exists(velorinExe()),
             qPrintable(QStringLiteral("%1 is missing: scripts/build-windows.sh makes it").arg(velorinExe())));
    const QString noPrefix = prepareForWindows(m_prefix);
    QVERIFY2(noPrefix.isEmpty(), qPrintable(noPrefix));
    QVERIFY(QDir().mkpath(m_prefix.onDriveC(QStringLiteral("elexs"))));
    const QString noDisplay = m_desktop.start();
    QVERIFY2(noDisplay.isEmpty(), qPrintable(noDisplay));
}

void WindowLiveOnWindowsTest::startUpOpensCom4AndStartShowsTheDevicesValues()
{
    const auto com4 = device("com4");
    com4->useConstant(100);
    const auto log = lineLog();
    WindowsVelorin velorin(m_prefix, m_desktop);
    const QString problem = velorin.start(velorinExe(), log.second);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(velorin.size(), QSize(713, 433));
    QVERIFY(com4->waitForSlaveOpen(true, 10s));
    QVERIFY2(fileLines(log.first).filter(QStringLiteral(" OPENCOM COM4:38400,N,8,2 -> 1")).size() == 1,
             qPrintable(fileLines(log.first).join(QLatin1Char('\n'))));
    const QImage before = part(velorin.grab(), place::readouts());
    QVERIFY(!before.isNull());

    // Start: one whole cycle on the line; the readouts then show the device's last value.
    QVERIFY(velorin.click(place::start()));
    QCOMPARE(firstReceived(*com4, kStartCycleByteCount), asList(startCycleBytes()));
    const QImage showing100 = velorin.readoutsOtherThan(before, kReadoutsWithinMs);
    QVERIFY2(!showing100.isNull(), "the readouts did not change after Start");
    QCOMPARE(lastReads(log.first, devsim::DeviceSimulator::kBurstSamples), QList<int>(devsim::DeviceSimulator::kBurstSamples, 100));

    // Another value shows another picture; the first value again, the first picture.
    com4->clearReceived();
    com4->useConstant(200);
    QVERIFY(velorin.click(place::start()));
    QCOMPARE(firstReceived(*com4, kStartCycleByteCount), asList(startCycleBytes()));
    const QImage showing200 = velorin.readoutsOtherThan(showing100, kReadoutsWithinMs);
    QVERIFY2(!showing200.isNull(), "the readouts did not change when the device's value did");
    com4->clearReceived();
    com4->useConstant(100);
    QVERIFY(velorin.click(place::start()));
    QCOMPARE(firstReceived(*com4, kStartCycleByteCount), asList(startCycleBytes()));
    QVERIFY2(velorin.waitForReadouts(showing100, kReadoutsWithinMs), "the same value did not give the same readouts");
    QVERIFY(!velorin.showsMessage());

    // The window's close lets the port go; the Linux reader takes the Windows program's log.
    const QString notClosed = velorin.close();
    QVERIFY2(notClosed.isEmpty(), qPrintable(notClosed));
    QVERIFY(com4->waitForSlaveOpen(false, 10s));
    QVERIFY(fileLines(log.first).last().endsWith(QLatin1String(" CLOSECOM")));
    QProcess reader;
    reader.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velorin-log"), {QStringLiteral("cycles"), log.first});
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);
    const QStringList rows = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A heading, then the three Start cycles.
    QVERIFY2(rows.size() == 4, qPrintable(rows.join(QLatin1Char('\n'))));
    // And velorin-log.exe from the same folder reads it where the program wrote it, into the
    // same table.
    QProcess windowsReader;
    windowsReader.setProcessEnvironment(m_prefix.environment());
    windowsReader.start(WinePrefix::wine(), {QStringLiteral(VELORIN_WINDOWS_FOLDER) + QStringLiteral("/velorin-log.exe"),
                                             QStringLiteral("cycles"), log.second.first().second});
    QVERIFY(windowsReader.waitForFinished(120000));
    QVERIFY2(windowsReader.exitCode() == 0, windowsReader.readAllStandardError().constData());
    QCOMPARE(QString::fromUtf8(windowsReader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), rows);
}

void WindowLiveOnWindowsTest::cropButtonSendsItsCommand_data()
{
    QTest::addColumn<QPoint>("button");
    QTest::addColumn<int>("code");
    QTest::newRow("barley") << place::barley() << int(CROP_BARLEY);
    QTest::newRow("wheat") << place::wheat() << int(CROP_WHEAT);
    QTest::newRow("rye") << place::rye() << int(CROP_RYE);
    QTest::newRow("oats") << place::oats() << int(CROP_OATS);
    QTest::newRow("pea") << place::pea() << int(CROP_PEA);
}

void WindowLiveOnWindowsTest::cropButtonSendsItsCommand()
{
    QFETCH(QPoint, button);
    QFETCH(int, code);
    const auto com4 = device("com4");
    WindowsVelorin velorin(m_prefix, m_desktop);
    const QString problem = velorin.start(velorinExe());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(com4->waitForSlaveOpen(true, 10s));
    QVERIFY(velorin.click(button));
    // The crop's code, then the burst that redraws the trace; Auto's cycles follow.
    QCOMPARE(firstReceived(*com4, kCropRepeatCount + 1), asList(cropCommandBytes(CropCode(code))));
    QVERIFY(!velorin.showsMessage());
}

void WindowLiveOnWindowsTest::autoBringsTheReadingsBackAfterAnUnplug()
{
    const auto com4 = device("com4");
    com4->useConstant(100);
    const auto log = lineLog();
    WindowsVelorin velorin(m_prefix, m_desktop);
    const QString problem = velorin.start(velorinExe(), log.second);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QImage before = part(velorin.grab(), place::readouts());

    QVERIFY(velorin.click(place::autoPolling()));
    QVERIFY(com4->waitForReceived(2 * kStartCycleByteCount, kBytesWithin));
    const QImage reading = velorin.readoutsOtherThan(before, kReadoutsWithinMs);
    QVERIFY2(!reading.isNull(), "the readouts did not change under Auto");

    // The cable pulled: the readouts say there is no answer, with no message in the way.
    com4->unplug();
    const QImage noAnswer = velorin.readoutsOtherThan(reading, kReadoutsWithinMs);
    QVERIFY2(!noAnswer.isNull(), "the readouts went on showing a value with the device unplugged");
    QVERIFY(!velorin.showsMessage());

    // Put back behind the same COM4: the readings come back by themselves, under Auto.
    com4->replug();
    QVERIFY2(velorin.waitForReadouts(reading, kBackWithinMs), "the readings did not come back after the replug");
    QVERIFY(!velorin.showsMessage());
    const QString text = fileLines(log.first).join(QLatin1Char('\n')) + QLatin1Char('\n');
    const int lost = text.indexOf(QLatin1String(" LOST COM4\n"));
    QVERIFY2(lost >= 0 && text.indexOf(QLatin1String(" BACK COM4\n"), lost) > lost, qPrintable(text.right(3000)));
}

void WindowLiveOnWindowsTest::com3BoxMovesTheLineToCom3()
{
    const auto com4 = device("com4");
    const auto com3 = device("com3");
    const auto log = lineLog();
    WindowsVelorin velorin(m_prefix, m_desktop);
    const QString problem = velorin.start(velorinExe(), log.second);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(com4->waitForSlaveOpen(true, 10s));

    QVERIFY(velorin.click(place::com3Box()));
    QVERIFY(com3->waitForSlaveOpen(true, 30s));
    QVERIFY(com4->waitForSlaveOpen(false, 10s));
    QVERIFY2(fileLines(log.first).filter(QStringLiteral(" OPENCOM COM3:38400,N,8,1 -> 1")).size() == 1,
             qPrintable(fileLines(log.first).join(QLatin1Char('\n'))));
    QVERIFY(!velorin.showsMessage());

    QVERIFY(velorin.click(place::start()));
    QCOMPARE(firstReceived(*com3, kStartCycleByteCount), asList(startCycleBytes()));
    QCOMPARE(com4->receivedValues().size(), std::size_t(0));
}

// The ports file as Windows PowerShell 5 writes it, echo COM4 COM7 > %APPDATA%\elexs\ports
// (UTF-16LE with a byte order mark, CR LF): the program opens the port it names, with no message,
// and Start goes out there.
void WindowLiveOnWindowsTest::portsFileWrittenByPowerShellMapsCom4()
{
    const QString ports = m_prefix.appData() + QStringLiteral("/elexs/ports");
    writeFile(ports, QByteArray("\xff\xfe" "C\0O\0M\0" "4\0 \0C\0O\0M\0" "7\0\r\0\n\0", 24));
    const auto com4 = device("com4");
    const auto com7 = device("com7");
    const auto log = lineLog();
    WindowsVelorin velorin(m_prefix, m_desktop);
    const QString problem = velorin.start(velorinExe(), log.second);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(com7->waitForSlaveOpen(true, 10s));
    QVERIFY(QFile::remove(ports));
    QVERIFY2(fileLines(log.first).filter(QStringLiteral(" OPENCOM COM4:38400,N,8,2 -> 1")).size() == 1,
             qPrintable(fileLines(log.first).join(QLatin1Char('\n'))));
    QVERIFY(!velorin.showsMessage());

    QVERIFY(velorin.click(place::start()));
    QCOMPARE(firstReceived(*com7, kStartCycleByteCount), asList(startCycleBytes()));
    QCOMPARE(com4->receivedValues().size(), std::size_t(0));
}

QTEST_GUILESS_MAIN(WindowLiveOnWindowsTest)
#include "test_window_live_on_windows.moc"

// A scripted call (velorin.exe --version > version.txt, or through a pipe as here) gets its
// answer in the output it handed over, with no window and no box, as Windows text (CR LF); an
// unknown option is refused.
void WindowLiveOnWindowsTest::commandLineIsAnsweredWithNoWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // its beginning
    QTest::addColumn<QString>("err");  // its beginning
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringLiteral("velorin " VELORIN_VERSION "\r\n")
                               << QString();
    QTest::newRow("--help") << QStringList{"--help"} << 0 << QStringLiteral("Usage: velorin [Qt's options]\r\n")
                            << QString();
    QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << QString()
                             << QStringLiteral("velorin: unknown option --bogus\r\nUsage: velorin");
}

void WindowLiveOnWindowsTest::commandLineIsAnsweredWithNoWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    // On the display all the same: a Wine program that finds no desktop would make one without.
    program.setProcessEnvironment(m_desktop.withDisplay(m_prefix.environment()));
    program.start(WinePrefix::wine(), QStringList{velorinExe()} + arguments);
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString said = QString::fromUtf8(program.readAllStandardOutput());
    const QString told = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(said.startsWith(out) && (!out.isEmpty() || said.isEmpty()), qPrintable(said));
    QVERIFY2(told.startsWith(err) && (!err.isEmpty() || told.isEmpty()), qPrintable(told));
}
