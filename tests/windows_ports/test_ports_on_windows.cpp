// velorin-ports.exe from the operator's folder, run under Wine as a technician runs it from a
// console, in a prefix whose registry holds what plugged-in adapters leave there: Windows'
// device map (HARDWARE\DEVICEMAP\SERIALCOMM) and the devices' Ports entries under
// SYSTEM\CurrentControlSet\Enum, with their FriendlyName, Device Parameters\PortName and, for
// the FTDI-style adapter, Device Parameters\LatencyTimer. The simulated device answers behind
// the FTDI-style adapter's COM5, and the mapping set writes makes the library open it.
//
// What Wine cannot show here, beside what WindowsRig.h says:
//   - a port in use: Wine lets a second open of a port held with no sharing succeed, where
//     Windows refuses it with ERROR_ACCESS_DENIED, which the listing tells as "in use by another
//     program" (portHeldByAnotherProgram expects that to fail under Wine);
//   - a console without an administrator's rights: Wine's user may write %PROGRAMDATA% and
//     HKLM, so the refusals of --system and latency to one who is no administrator are untested;
//   - the driver reading the latency timer again when the adapter is plugged in: the test reads
//     the registry value the tool wrote.
#include "WindowsRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;

namespace {

QString portsExe()
{
    return QStringLiteral(VELORIN_WINDOWS_FOLDER "/velorin-ports.exe");
}

struct Run {
    int status = -1;
    QString out; // with Windows' CR LF made LF
    QString err;
};

Run finished(QProcess &process)
{
    const WineProgramRun run = finishedUnderWine(process);
    const auto text = [](const QByteArray &bytes) { return QString::fromUtf8(bytes).remove(QLatin1Char('\r')); };
    return {run.status, text(run.out), text(run.err)};
}

// What two adapters plugged in and one unplugged leave in the registry: an FTDI-style adapter
// at COM5 with its serial number and the driver's 16 ms latency timer; a CH340 at COM7, which
// has no serial number (Windows made up its instance's name) and no latency timer; and an
// FTDI-style adapter that was given COM9 and is unplugged now (its entry stays, the device map
// lists it no more), kept by its own driver's bus, FTDIBUS.
const char kAdapters[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\r\n"
    "\"\\\\Device\\\\VCP0\"=\"COM5\"\r\n"
    "\"\\\\Device\\\\USBSER000\"=\"COM7\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6001\\A50285BI]\r\n"
    "\"ClassGUID\"=\"{4d36e978-e325-11ce-bfc1-08002be10318}\"\r\n"
    "\"Class\"=\"Ports\"\r\n"
    "\"FriendlyName\"=\"USB Serial Port (COM5)\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6001\\A50285BI\\Device Parameters]\r\n"
    "\"PortName\"=\"COM5\"\r\n"
    "\"LatencyTimer\"=dword:00000010\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1A86&PID_7523\\5&2c3d1a0&0&2]\r\n"
    "\"ClassGUID\"=\"{4d36e978-e325-11ce-bfc1-08002be10318}\"\r\n"
    "\"Class\"=\"Ports\"\r\n"
    "\"FriendlyName\"=\"USB-SERIAL CH340 (COM7)\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1A86&PID_7523\\5&2c3d1a0&0&2\\Device Parameters]\r\n"
    "\"PortName\"=\"COM7\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6015+DK0AB1CDA\\0000]\r\n"
    "\"ClassGUID\"=\"{4d36e978-e325-11ce-bfc1-08002be10318}\"\r\n"
    "\"Class\"=\"Ports\"\r\n"
    "\"FriendlyName\"=\"USB Serial Port (COM9)\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6015+DK0AB1CDA\\0000\\Device Parameters]\r\n"
    "\"PortName\"=\"COM9\"\r\n"
    "\"LatencyTimer\"=dword:00000010\r\n";

const QString kTimerKey = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6001\\A50285BI\\Device Parameters");

// The listing's lines that start with the port's, up to the next port's.
QString blockOf(const QString &listing, const QString &portLine)
{
    const int start = listing.indexOf(portLine);
    if (start < 0)
        return {};
    int end = listing.indexOf(QLatin1String("\n  COM"), start + 1);
    const int part = listing.indexOf(QLatin1String("\n\n"), start);
    if (end < 0 || (part >= 0 && part < end))
        end = part;
    return listing.mid(start, end - start);
}

} // namespace

class PortsOnWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(portsExe()), qPrintable(portsExe() + QStringLiteral(" is missing: scripts/build-windows.sh makes it")));
        const QString problem = m_rig.setUp();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QFile reg(onC(QStringLiteral("elexs/adapters.reg")));
        QVERIFY(reg.open(QIODevice::WriteOnly) && reg.write(kAdapters) == qint64(sizeof kAdapters - 1));
        reg.close();
        // The device behind the FTDI-style adapter's COM5; the CH340's COM7 a terminal too.
        m_com5 = m_rig.device(QStringLiteral("com5"));
        m_com7 = m_rig.device(QStringLiteral("com7"));
    }

    // Each case starts with the adapters as plugged in (the device map is volatile under Wine,
    // as on Windows, and a case changes the timer) and with no ports file.
    void init()
    {
        const Run imported = wine({QStringLiteral("regedit"), QStringLiteral("/S"), QStringLiteral("C:\\elexs\\adapters.reg")});
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        for (const QString &folder : {userFolder(), systemFolder()})
            QDir(folder).removeRecursively();
    }

    void listingShowsEachAdapterAndWhatToType_data();
    void listingShowsEachAdapterAndWhatToType();
    void anAdapterWithoutATimerOrSerialShowsNone();
    void setMakesTheProgramOpenTheAdaptersPort();
    void setOfAPortNotThereWritesItAndSaysSo_data();
    void setOfAPortNotThereWritesItAndSaysSo();
    void setRefusesWhatIsNoComPort_data();
    void setRefusesWhatIsNoComPort();
    void aWrittenFileIsWholeAndAlone();
    void unsetTakesOnlyThatName();
    void systemWritesTheMachinesFile();
    void portHeldByAnotherProgram();
    void aListedPortThatDoesNotOpenSaysSo();
    void latencySetsTheDriversTimer();
    void latencyRefuses_data();
    void latencyRefuses();
    void helpAndVersion();

private:
    QString onC(const QString &relative) const { return m_rig.prefix.onDriveC(relative); }
    QString userFolder() const { return m_rig.prefix.appData() + QStringLiteral("/elexs"); }
    QString systemFolder() const { return m_rig.prefix.programData() + QStringLiteral("/elexs"); }
    // The prefix's user, as in C:\users\<name>.
    QString userName() const { return QDir(m_rig.prefix.appData() + QStringLiteral("/../..")).canonicalPath().section(QLatin1Char('/'), -1); }
    QString userFile() const { return userFolder() + QStringLiteral("/ports"); }
    QString systemFile() const { return systemFolder() + QStringLiteral("/ports"); }

    // A Windows program under the prefix, started from C:\elexs.
    Run wine(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_rig.prefix.environment());
        process.setWorkingDirectory(onC(QStringLiteral("elexs")));
        process.start(WinePrefix::wine(), arguments);
        return finished(process);
    }

    Run ports(const QStringList &arguments) const { return wine(QStringList{portsExe()} + arguments); }

    // The LatencyTimer value as reg query shows it ("0x10"), empty when it is not there.
    QString timerValue() const
    {
        const Run query = wine({QStringLiteral("reg"), QStringLiteral("query"), kTimerKey, QStringLiteral("/v"), QStringLiteral("LatencyTimer")});
        const QStringList words = query.out.simplified().split(QLatin1Char(' '));
        const int at = words.indexOf(QStringLiteral("REG_DWORD"));
        return at >= 0 && at + 1 < words.size() ? words[at + 1] : QString();
    }

    WindowsRig m_rig;
    std::unique_ptr<devsim::DeviceSimulator> m_com5;
    std::unique_ptr<devsim::DeviceSimulator> m_com7;
};

// One screen, as a technician who has just plugged the adapter in reads it: the COM number it
// got, its adapter, its latency timer and what that costs, and the line to type.
void PortsOnWindowsTest::listingShowsEachAdapterAndWhatToType_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("the FTDI-style adapter's COM number, vendor, product, serial, and that it opens")
        << "  COM5   USB Serial Port (COM5)  USB 0403:6001  serial A50285BI  free\n";
    QTest::newRow("its latency timer, where its driver keeps it")
        << "        latency timer 16 ms (Device Parameters\\LatencyTimer)\n";
    QTest::newRow("what the timer costs the Start cycle's 23 reads")
        << "        it holds each answer up to 16 ms: about 368 ms more for each Start cycle's 23 reads\n";
    QTest::newRow("how to lower it, in the driver's page or from an administrator's console")
        << "        lower it to 1 ms: the port's Properties, Port Settings, Advanced, Latency Timer;\n"
           "        or from an administrator's console: velorin-ports.exe latency COM5 1\n";
    QTest::newRow("the line that makes it the program's COM4")
        << "        to make it the program's COM4: velorin-ports.exe set COM4 COM5\n";
    QTest::newRow("the other adapter, whose serial number Windows does not know")
        << "  COM7   USB-SERIAL CH340 (COM7)  USB 1a86:7523  free\n";
    QTest::newRow("an unplugged adapter whose number Windows keeps, under its own driver's bus")
        << "  COM9   USB Serial Port (COM9)  USB 0403:6015  serial DK0AB1CDA  not plugged in (Windows keeps COM9 for this adapter)\n";
    QTest::newRow("the program's COM4, unmapped, and that Windows has no COM4")
        << "  COM4   COM4  the default  not there now\n";
    QTest::newRow("the program's COM5 by default, the adapter's")
        << "  COM5   COM5  the default  there (USB Serial Port (COM5)), free\n";
    QTest::newRow("the user's file, not there yet")
        << QStringLiteral("  yours: C:\\users\\%1\\AppData\\Roaming\\elexs\\ports (not there)\n").arg(userName());
}

void PortsOnWindowsTest::listingShowsEachAdapterAndWhatToType()
{
    QFETCH(QString, line);
    const Run listing = ports({});
    QCOMPARE(listing.status, 0);
    QVERIFY2(listing.out.contains(line), qPrintable(listing.out));
    QVERIFY2(listing.err.isEmpty(), qPrintable(listing.err));
}

void PortsOnWindowsTest::anAdapterWithoutATimerOrSerialShowsNone()
{
    const Run listing = ports({});
    QCOMPARE(listing.status, 0);
    const QString ch340 = blockOf(listing.out, QStringLiteral("  COM7 "));
    QVERIFY2(!ch340.isEmpty(), qPrintable(listing.out));
    QVERIFY2(!ch340.contains(QLatin1String("latency")) && !ch340.contains(QLatin1String("serial ")), qPrintable(ch340));
    // The line to type is given for it too.
    QVERIFY2(ch340.contains(QLatin1String("velorin-ports.exe set COM4 COM7")), qPrintable(ch340));
}

// The technician types what the listing said; the program then opens the adapter's port for its
// COM4, and the device answers the Start cycle there.
void PortsOnWindowsTest::setMakesTheProgramOpenTheAdaptersPort()
{
    const Run set = ports({QStringLiteral("set"), QStringLiteral("COM4"), QStringLiteral("COM5")});
    QCOMPARE(set.status, 0);
    QVERIFY2(set.out.startsWith(QLatin1String("COM4 -> COM5, in C:\\users\\")), qPrintable(set.out));
    QVERIFY2(!set.out.contains(QLatin1String("not there")), qPrintable(set.out));
    QVERIFY2(fileBytes(userFile()).endsWith("\nCOM4 COM5\n"), fileBytes(userFile()).constData());

    const Run listing = ports({});
    QVERIFY2(listing.out.contains(QLatin1String("        the program's COM4 opens it\n")), qPrintable(listing.out));
    QVERIFY2(listing.out.contains(QRegularExpression(QStringLiteral("\n  COM4   COM5  from C:.*\\\\ports:3  there \\(USB Serial Port \\(COM5\\)\\), free\n"))),
             qPrintable(listing.out));

    // The operator's velorin.exe opens COM4 at its start: the adapter's port.
    {
        QProcess velorin;
        velorin.setProcessEnvironment(m_rig.prefix.environment());
        velorin.start(WinePrefix::wine(), {QStringLiteral(VELORIN_WINDOWS_FOLDER "/velorin.exe"), QStringLiteral("-platform"),
                                           QStringLiteral("offscreen")});
        QVERIFY(velorin.waitForStarted(30000));
        const bool opened = m_com5->waitForSlaveOpen(true, 120s);
        velorin.kill();
        velorin.waitForFinished(30000);
        QVERIFY2(opened, velorin.readAllStandardError().constData());
        QVERIFY(m_com5->waitForSlaveOpen(false, 30s));
    }

    // And the library, making the program's calls, gets the device's Start cycle there.
    m_com5->clearReceived();
    START_CALLS(calls, m_rig.windowsCalls(roomyReadWait(), &callsProblem));
    CALL(opened, *calls, QStringLiteral("open COM4:38400,N,8,2"));
    QCOMPARE(opened.values, QList<int>{1});
    CALL(cycle, *calls, QStringLiteral("cycle"));
    QVERIFY(m_com5->waitForReceived(kStartCycleByteCount, 10s));
    QCOMPARE(receivedList(*m_com5).mid(0, int(kStartCycleByteCount)), asList(startCycleBytes()));
    QCOMPARE(cycle.values, startCycleAnswers(m_com5->sent(), 1));
    STEP(*calls, QStringLiteral("close"));
    QVERIFY(calls->quit());
}

// As on Linux: a port that is not there now is written all the same, and that is said.
void PortsOnWindowsTest::setOfAPortNotThereWritesItAndSaysSo_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("COM12") << QStringLiteral("COM12");
    QTest::newRow("\\\\.\\COM12, the form that reaches COM10 and above") << QStringLiteral("\\\\.\\COM12");
}

void PortsOnWindowsTest::setOfAPortNotThereWritesItAndSaysSo()
{
    QFETCH(QString, port);
    const Run set = ports({QStringLiteral("set"), QStringLiteral("COM3"), port});
    QCOMPARE(set.status, 0);
    QVERIFY2(set.out.contains(QStringLiteral("note: %1 is not there now; COM3 opens it once it is\n").arg(port)), qPrintable(set.out));
    QVERIFY2(fileBytes(userFile()).endsWith(QStringLiteral("\nCOM3 %1\n").arg(port).toUtf8()), fileBytes(userFile()).constData());
}

void PortsOnWindowsTest::setRefusesWhatIsNoComPort_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("told");
    const QString noPort = QStringLiteral("velorin-ports: \"%1\" is not a COM port (COM1 to COM255, or \\\\.\\COM<n>)\n");
    QTest::newRow("a printer port") << QStringList{"set", "COM4", "LPT1"} << noPort.arg("LPT1");
    QTest::newRow("COM0") << QStringList{"set", "COM4", "COM0"} << noPort.arg("COM0");
    QTest::newRow("COM256") << QStringList{"set", "COM4", "COM256"} << noPort.arg("COM256");
    QTest::newRow("a leading zero") << QStringList{"set", "COM4", "COM07"} << noPort.arg("COM07");
    QTest::newRow("\\\\.\\ and no port") << QStringList{"set", "COM4", "\\\\.\\NUL"} << noPort.arg("\\\\.\\NUL");
    QTest::newRow("a file") << QStringList{"set", "COM4", "C:\\elexs\\port.txt"} << noPort.arg("C:\\elexs\\port.txt");
    QTest::newRow("a Linux device path") << QStringList{"set", "COM4", "/dev/ttyUSB0"} << noPort.arg("/dev/ttyUSB0");
    QTest::newRow("the program's name not a port name")
        << QStringList{"set", "COM04", "COM5"} << QStringLiteral("velorin-ports: \"COM04\" is not a port name (COM1 to COM255)\n");
}

void PortsOnWindowsTest::setRefusesWhatIsNoComPort()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, told);
    const Run set = ports(arguments);
    QCOMPARE(set.status, 2);
    QVERIFY2(set.err.startsWith(told), qPrintable(set.err));
    QVERIFY2(set.err.contains(QLatin1String("usage: velorin-ports.exe")), qPrintable(set.err));
    QVERIFY(set.out.isEmpty());
    QVERIFY(!QFileInfo::exists(userFile()));
}

// The new file takes the old one's place whole: every other line kept, with the CR LF line ends
// of a file saved on Windows, and nothing of the writing left beside it but the lock file.
// (That a failed replace leaves the old file as it was Wine cannot show: it lets the rename
// over even a read-only file succeed, which Windows refuses.)
void PortsOnWindowsTest::aWrittenFileIsWholeAndAlone()
{
    QVERIFY(QDir().mkpath(userFolder()));
    QFile old(userFile());
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("# the seeder's adapters\r\nCOM3 COM7   # the spare\r\nCOM4 COM9\r\n");
    old.close();
    const Run set = ports({QStringLiteral("set"), QStringLiteral("COM4"), QStringLiteral("COM5")});
    QCOMPARE(set.status, 0);
    QCOMPARE(fileBytes(userFile()), QByteArray("# the seeder's adapters\r\nCOM3 COM7   # the spare\r\nCOM4 COM5\r\n"));
    const QStringList left = QDir(userFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QCOMPARE(left, (QStringList{QStringLiteral("ports"), QStringLiteral("ports.lock")}));
}

void PortsOnWindowsTest::unsetTakesOnlyThatName()
{
    QCOMPARE(ports({QStringLiteral("set"), QStringLiteral("COM4"), QStringLiteral("COM5")}).status, 0);
    QCOMPARE(ports({QStringLiteral("set"), QStringLiteral("COM3"), QStringLiteral("COM7")}).status, 0);
    const QByteArray before = fileBytes(userFile());
    const Run unset = ports({QStringLiteral("unset"), QStringLiteral("COM4")});
    QCOMPARE(unset.status, 0);
    QVERIFY2(unset.out.startsWith(QLatin1String("COM4 removed from C:\\users\\")), qPrintable(unset.out));
    QCOMPARE(fileBytes(userFile()), QByteArray(before).replace("COM4 COM5\n", ""));
    const Run again = ports({QStringLiteral("unset"), QStringLiteral("COM4")});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.out.contains(QLatin1String("nothing changed")), qPrintable(again.out));
    const Run listing = ports({});
    QVERIFY2(listing.out.contains(QLatin1String("  COM4   COM4  the default  not there now\n")), qPrintable(listing.out));
}

// --system writes %PROGRAMDATA%\elexs\ports, for every user of the machine, and leaves the
// user's own file alone. (Wine's user may write there; Windows asks for an administrator.)
void PortsOnWindowsTest::systemWritesTheMachinesFile()
{
    const Run set = ports({QStringLiteral("set"), QStringLiteral("COM4"), QStringLiteral("COM5"), QStringLiteral("--system")});
    QCOMPARE(set.status, 0);
    QVERIFY2(set.out.startsWith(QLatin1String("COM4 -> COM5, in C:\\ProgramData\\elexs\\ports\n")), qPrintable(set.out));
    QVERIFY2(fileBytes(systemFile()).endsWith("\nCOM4 COM5\n"), fileBytes(systemFile()).constData());
    QVERIFY(!QFileInfo::exists(userFile()));
    const Run listing = ports({});
    QVERIFY2(listing.out.contains(QLatin1String("  COM4   COM5  from C:\\ProgramData\\elexs\\ports:3  there")), qPrintable(listing.out));
    QCOMPARE(ports({QStringLiteral("unset"), QStringLiteral("COM4"), QStringLiteral("--system")}).status, 0);
    QVERIFY(!fileBytes(systemFile()).contains("COM4"));
}

// Another program holds COM5 open, with no sharing, as the serial-link library does. Windows
// refuses velorin-ports.exe's open and the listing says the port is in use; Wine lets the open
// succeed, so here the listing says it is free.
void PortsOnWindowsTest::portHeldByAnotherProgram()
{
    START_CALLS(holder, m_rig.windowsCalls({}, &holderProblem));
    CALL(opened, *holder, QStringLiteral("open COM5:38400,N,8,2"));
    QCOMPARE(opened.values, QList<int>{1});
    const Run listing = ports({});
    QCOMPARE(listing.status, 0);
    const QString com5 = blockOf(listing.out, QStringLiteral("  COM5 "));
    QVERIFY2(com5.startsWith(QLatin1String("  COM5   USB Serial Port (COM5)  USB 0403:6001  serial A50285BI  ")), qPrintable(listing.out));
    QEXPECT_FAIL("", "Wine lets a second program open a port held with no sharing", Continue);
    QVERIFY2(com5.contains(QLatin1String("in use by another program")), qPrintable(com5));
    STEP(*holder, QStringLiteral("close"));
    QVERIFY(holder->quit());
}

// The device map still lists COM7 while its adapter's terminal is gone (pulled a moment ago):
// the open of that very port fails, and the listing says so rather than "free".
void PortsOnWindowsTest::aListedPortThatDoesNotOpenSaysSo()
{
    m_com7->unplug();
    const Run listing = ports({});
    m_com7->replug();
    QCOMPARE(listing.status, 0);
    QVERIFY2(listing.out.contains(QLatin1String("  COM7   USB-SERIAL CH340 (COM7)  USB 1a86:7523  not there now\n")), qPrintable(listing.out));
    QVERIFY2(listing.out.contains(QLatin1String("  COM5   USB Serial Port (COM5)  USB 0403:6001  serial A50285BI  free\n")), qPrintable(listing.out));
}

// The timer is set where the driver keeps it, said with what it was, and the adapter is to be
// plugged in again; the listing then gives no cost for 1 ms.
void PortsOnWindowsTest::latencySetsTheDriversTimer()
{
    QCOMPARE(timerValue(), QStringLiteral("0x10"));
    const Run set = ports({QStringLiteral("latency"), QStringLiteral("COM5"), QStringLiteral("1")});
    QCOMPARE(set.status, 0);
    QVERIFY2(set.out.startsWith(QLatin1String("COM5's latency timer: 16 ms -> 1 ms (USB Serial Port (COM5))\n"
                                              "unplug the adapter and plug it in again")),
             qPrintable(set.out));
    QCOMPARE(timerValue(), QStringLiteral("0x1"));
    const Run listing = ports({});
    const QString com5 = blockOf(listing.out, QStringLiteral("  COM5 "));
    QVERIFY2(com5.contains(QLatin1String("latency timer 1 ms (Device Parameters\\LatencyTimer)\n")), qPrintable(com5));
    QVERIFY2(!com5.contains(QLatin1String("lower it")), qPrintable(com5));
}

void PortsOnWindowsTest::latencyRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    QTest::newRow("an adapter whose driver keeps no timer") << QStringList{"latency", "COM7", "1"} << 1
        << "velorin-ports: COM7's driver keeps no latency timer (USB-SERIAL CH340 (COM7) has no Device Parameters\\LatencyTimer): it is no FTDI-style adapter; nothing changed\n";
    QTest::newRow("a port no adapter has") << QStringList{"latency", "COM12", "1"} << 1
        << "velorin-ports: Windows has no adapter at COM12\n";
    QTest::newRow("no COM port") << QStringList{"latency", "LPT1", "1"} << 2
        << "velorin-ports: \"LPT1\" is not a COM port (COM1 to COM255, or \\\\.\\COM<n>)\n";
    QTest::newRow("0 ms") << QStringList{"latency", "COM5", "0"} << 2
        << "velorin-ports: \"0\" is no latency timer: give the milliseconds, 1 to 255\n";
    QTest::newRow("256 ms") << QStringList{"latency", "COM5", "256"} << 2
        << "velorin-ports: \"256\" is no latency timer: give the milliseconds, 1 to 255\n";
    QTest::newRow("no milliseconds") << QStringList{"latency", "COM5"} << 2
        << "velorin-ports: latency takes a COM port and the milliseconds\n";
    QTest::newRow("--system") << QStringList{"latency", "COM5", "1", "--system"} << 2
        << "velorin-ports: --system goes with set or unset\n";
}

void PortsOnWindowsTest::latencyRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, told);
    const Run run = ports(arguments);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.startsWith(told), qPrintable(run.err));
    QCOMPARE(timerValue(), QStringLiteral("0x10"));
}

void PortsOnWindowsTest::helpAndVersion()
{
    const Run version = ports({QStringLiteral("--version")});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QStringLiteral("velorin-ports " VELORIN_VERSION "\n"));
    const Run help = ports({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.contains(QLatin1String("%APPDATA%\\elexs\\ports")) && help.out.contains(QLatin1String("latency COM<m> <ms>")),
             qPrintable(help.out));
    const Run bogus = ports({QStringLiteral("--bogus")});
    QCOMPARE(bogus.status, 2);
    QVERIFY2(bogus.err.startsWith(QLatin1String("velorin-ports: unknown option --bogus\n")), qPrintable(bogus.err));
}

QTEST_GUILESS_MAIN(PortsOnWindowsTest)
#include "test_ports_on_windows.moc"
