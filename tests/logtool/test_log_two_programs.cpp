// Two programs recording into one folder, as a technician's machine has them: one on COM4, one on
// COM5, each a real program of its own (elexs-calls, which makes the library's calls as the
// window does) with the real library and the record switched on, against a simulated device each
// with samples of its own (COM4's device 1 to 43, COM5's 101 to 143). The record's parts are
// small, so that both programs go on into new parts in the middle of their exchanges; the COM4
// program is killed twice in the middle of an exchange and started again beside the other. Read
// back whole by velorin-log cycles with no file named: every row is one program's exchange, with
// that program's values in their places, the killed ones cut; the summary and the replay of the
// folder take the runs apart in the same way.
#include "ElexsTestSupport.h"
#include "ProgramRun.h"
#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using devsim::DeviceSimulator;

namespace {

// An exchange as the program that ran it read it.
struct Ran {
    QString port;
    QString kind;     // "start", "wheat"
    QList<int> start; // the start values read
    QList<int> burst; // the burst values read, as far as it got
    bool cut = false; // the program was killed within it
};

// One run of elexs-calls: its commands one at a time, each answered by one line.
class Program {
public:
    Program(const QProcessEnvironment &environment, const QString &port) : m_port(port)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(siblingProgram("elexs-calls"), QStringList{});
        m_started = m_process.waitForStarted(5000);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool started() const { return m_started; }

    // The values the command read; a null list when it gave no answer line.
    QList<int> call(const QString &command)
    {
        m_process.write(command.toLatin1() + '\n');
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return {};
        }
        const QStringList fields = QString::fromLatin1(m_process.readLine()).trimmed().split(QLatin1Char(' '));
        if (fields.value(0) != command.section(QLatin1Char(' '), 0, 0))
            return {};
        QList<int> values;
        for (int i = 2; i < fields.size(); ++i)
            values << fields[i].toInt();
        if (values.isEmpty())
            values << -2;  // answered, with nothing read: not null
        return values;
    }

    // Start cycles, each kept as an exchange of the program's.
    bool cycles(int count, QList<Ran> *ran)
    {
        const QList<int> values = call(QStringLiteral("cycle %1").arg(count));
        if (values.size() != 43 * count)
            return false;
        for (int n = 0; n < count; ++n)
            *ran << Ran{m_port, QStringLiteral("start"), values.mid(43 * n, 23), values.mid(43 * n + 23, 20), false};
        return true;
    }

    // The wheat button: its code 23 times, then the burst.
    bool wheat(QList<Ran> *ran)
    {
        if (call(QStringLiteral("crop 20")).isEmpty())
            return false;
        const QList<int> burst = call(QStringLiteral("burst"));
        if (burst.size() != 20)
            return false;
        *ran << Ran{m_port, QStringLiteral("wheat"), {}, burst, false};
        return true;
    }

    // A start exchange, and of its burst the command and reads reads; then the program is
    // killed, as by a power cut or kill -9, with no chance to close anything.
    bool killedWithin(int reads, QList<Ran> *ran)
    {
        const QList<int> start = call(QStringLiteral("start"));
        if (start.size() != 23)
            return false;
        QList<int> burst;
        if (reads > 0) {
            if (call(QStringLiteral("send 3")).isEmpty())
                return false;
            burst = call(QStringLiteral("read %1").arg(reads));
            if (burst.size() != reads)
                return false;
        }
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        if (!m_process.waitForFinished(5000))
            return false;
        *ran << Ran{m_port, QStringLiteral("start"), start, burst, true};
        return true;
    }

    bool quit()
    {
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        return m_process.waitForFinished(5000) && m_process.exitCode() == 0;
    }

private:
    QString m_port;
    QProcess m_process;
    bool m_started = false;
};

std::vector<uint8_t> samples(int from)
{
    std::vector<uint8_t> values;
    for (int i = 0; i < 43; ++i)
        values.push_back(static_cast<uint8_t>(from + i));
    return values;
}

struct Row {
    QMap<QString, QString> cells;
    QString operator[](const QString &column) const { return cells.value(column); }
};

QList<Row> csvRows(const QString &csv)
{
    QList<Row> rows;
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList names = lines.value(0).split(QLatin1Char(','));
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(','));
        Row row;
        for (int k = 0; k < names.size(); ++k)
            row.cells[names[k]] = fields.value(k, QStringLiteral("<missing column>"));
        rows << row;
    }
    return rows;
}

QStringList texts(const QList<int> &values, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << (i < values.size() ? QString::number(values[i]) : QString());
    return out;
}

QStringList columns(const Row &row, const char *prefix, int from, int count)
{
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out << row[QLatin1String(prefix) + QString::number(i)];
    return out;
}

// The row as the exchange it should be, or what differs.
QString differs(const Row &row, const Ran &ran)
{
    QStringList wrong;
    if (row["port"] != ran.port)
        wrong << "port " + row["port"];
    if (row["exchange"] != ran.kind)
        wrong << "exchange " + row["exchange"];
    if (columns(row, "s", 0, 23) != texts(ran.start, 23))
        wrong << "start values " + columns(row, "s", 0, 23).join(QLatin1Char(' '));
    if (columns(row, "b", 1, 20) != texts(ran.burst, 20))
        wrong << "burst values " + columns(row, "b", 1, 20).join(QLatin1Char(' '));
    if (row["events"] != (ran.cut ? QStringLiteral("cut") : QString()))
        wrong << "events " + row["events"];
    return wrong.join(QStringLiteral("; "));
}

} // namespace

class TestLogTwoPrograms : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : m_environment.keys()) {
            if (name.startsWith(QLatin1String("ELEXS_")))
                m_environment.remove(name);
        }
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        m_environment.insert(QStringLiteral("ELEXS_SYSTEM_DIR_FOR_TESTS"), m_home.filePath(QStringLiteral("etc")));
        // Parts of 6.5 kB, some four exchanges each; the whole session stays within the bound.
        writeFile(m_home.filePath(QStringLiteral("config/elexs/record")), "record on\nlimit 64K\n");
        m_folder = m_home.filePath(QStringLiteral("state/elexs"));

        DeviceSimulator com4(m_home.filePath(QStringLiteral("COM4")).toStdString());
        DeviceSimulator com5(m_home.filePath(QStringLiteral("COM5")).toStdString());
        com4.useValues(samples(1));
        com5.useValues(samples(101));
        m_environment.insert(QStringLiteral("ELEXS_COM4"), m_home.filePath(QStringLiteral("COM4")));
        m_environment.insert(QStringLiteral("ELEXS_COM5"), m_home.filePath(QStringLiteral("COM5")));

        auto first = std::make_unique<Program>(m_environment, QStringLiteral("COM4"));
        Program other(m_environment, QStringLiteral("COM5"));
        QVERIFY(first->started() && other.started());
        QCOMPARE(first->call(QStringLiteral("open COM4:38400,N,8,2")).value(0), 1);
        QCOMPARE(other.call(QStringLiteral("open COM5:38400,N,8,2")).value(0), 1);
        QList<Ran> runs[3];
        for (int round = 0; round < 2; ++round) {
            QVERIFY(first->cycles(2, &runs[0]));
            QVERIFY(other.cycles(1, &m_com5));
            QVERIFY(other.wheat(&m_com5));
            QVERIFY(first->cycles(1, &runs[0]));
        }
        // Killed within its burst, after its seventh read.
        QVERIFY(first->killedWithin(7, &runs[0]));
        QVERIFY(other.cycles(1, &m_com5));
        // Started again beside the other, and killed again after its start values.
        auto again = std::make_unique<Program>(m_environment, QStringLiteral("COM4"));
        QVERIFY(again->started());
        QCOMPARE(again->call(QStringLiteral("open COM4:38400,N,8,2")).value(0), 1);
        QVERIFY(again->cycles(2, &runs[1]));
        QVERIFY(other.cycles(1, &m_com5));
        QVERIFY(again->cycles(1, &runs[1]));
        QVERIFY(other.wheat(&m_com5));
        QVERIFY(again->killedWithin(0, &runs[1]));
        // And once more, to the end of the session.
        auto last = std::make_unique<Program>(m_environment, QStringLiteral("COM4"));
        QVERIFY(last->started());
        QCOMPARE(last->call(QStringLiteral("open COM4:38400,N,8,2")).value(0), 1);
        QVERIFY(other.cycles(1, &m_com5));
        QVERIFY(last->cycles(2, &runs[2]));
        QVERIFY(other.cycles(2, &m_com5));
        QVERIFY(last->quit());
        QVERIFY(other.quit());
        for (const QList<Ran> &run : runs) {
            m_com4 += run;
            m_com4Runs.append(run);
        }

        // What the devices sent is theirs: 1 to 43 on COM4, 101 to 143 on COM5.
        for (const Ran &ran : m_com4 + m_com5) {
            for (int value : ran.start + ran.burst)
                QVERIFY2(ran.port == QLatin1String("COM4") ? value >= 1 && value <= 43 : value >= 101 && value <= 143,
                         qPrintable(QStringLiteral("%1 read %2").arg(ran.port).arg(value)));
        }
        // Four runs' parts, and every run went on into new parts within its exchanges.
        const QStringList files = QDir(m_folder).entryList({QStringLiteral("record-*.log")}, QDir::Files, QDir::Name);
        QVERIFY2(files.size() >= 8, qPrintable(files.join(QLatin1Char(' '))));
        QSet<QString> runNames;
        for (const QString &file : files)
            runNames << file.left(file.lastIndexOf(QLatin1Char('-')));
        QCOMPARE(runNames.size(), 4);
    }

    // With no file named, the whole record: each row one program's exchange, with that
    // program's values in their places, in clock time order; the killed ones cut, nothing else.
    void cyclesGivesEachProgramsOwnExchanges()
    {
        const ProgramRun cycles = velorinLog({QStringLiteral("cycles")});
        QCOMPARE(cycles.exitCode, 0);
        QCOMPARE(cycles.err, QString());
        const QList<Row> rows = csvRows(cycles.out);
        QCOMPARE(rows.size(), int(m_com4.size() + m_com5.size()));
        QList<Row> com4;
        QList<Row> com5;
        for (int i = 0; i < rows.size(); ++i) {
            if (i > 0)
                QVERIFY2(rows[i]["time"] >= rows[i - 1]["time"], qPrintable(rows[i]["time"]));
            (rows[i]["port"] == QLatin1String("COM4") ? com4 : com5) << rows[i];
        }
        QCOMPARE(com4.size(), int(m_com4.size()));
        QCOMPARE(com5.size(), int(m_com5.size()));
        for (int i = 0; i < com4.size(); ++i)
            QVERIFY2(differs(com4[i], m_com4[i]).isEmpty(), qPrintable(QStringLiteral("COM4 exchange %1: %2").arg(i).arg(differs(com4[i], m_com4[i]))));
        for (int i = 0; i < com5.size(); ++i)
            QVERIFY2(differs(com5[i], m_com5[i]).isEmpty(), qPrintable(QStringLiteral("COM5 exchange %1: %2").arg(i).arg(differs(com5[i], m_com5[i]))));
        // The rows of the two programs interleave as they ran.
        QVERIFY(rows[0]["port"] == QLatin1String("COM4") && rows[2]["port"] == QLatin1String("COM5"));
    }

    // The summary counts the same exchanges, the two killed ones as cut, and sees no port
    // change: each program kept its port.
    void summaryTakesTheRunsApart()
    {
        const ProgramRun summary = velorinLog({QStringLiteral("summary")});
        QCOMPARE(summary.exitCode, 0);
        QVERIFY2(summary.out.contains(QStringLiteral("\nExchanges: %1\n").arg(m_com4.size() + m_com5.size())),
                 qPrintable(summary.out));
        QVERIFY2(summary.out.contains(QLatin1String("  cut off (incomplete in the log): 2\n")), qPrintable(summary.out));
        QVERIFY2(summary.out.contains(QLatin1String("  opened COM4:38400,N,8,2, 3 times\n"))
                     && summary.out.contains(QLatin1String("  opened COM5:38400,N,8,2, 1 time\n")),
                 qPrintable(summary.out));
        QVERIFY2(!summary.out.contains(QLatin1String("port changes")), qPrintable(summary.out));
        QVERIFY2(summary.out.contains(QLatin1String("right readout (the sample): ")), qPrintable(summary.out));
    }

    // The replay of the folder plays COM4's runs, one after the other, and skips COM5's: the
    // same program's commands get the values its device sent, never the other device's.
    void replayPlaysOneProgramsExchanges()
    {
        QProcess check;
        check.setProcessEnvironment(m_environment);
        check.start(siblingProgram("velorin-devsim"), {QStringLiteral("--replay"), m_folder, QStringLiteral("--check")});
        QVERIFY(check.waitForFinished(10000));
        const QString said = QString::fromLocal8Bit(check.readAllStandardOutput() + check.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("%1 of %2 exchanges can be replayed on COM4; 2 cut off, 0 bad lines")
                                   .arg(m_com4.size()).arg(m_com4.size() + m_com5.size())),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("%1 exchanges on other ports than COM4 are skipped").arg(m_com5.size())),
                 qPrintable(said));

        const QString link = m_home.filePath(QStringLiteral("COM4-replay"));
        QProcess replay;
        replay.setProcessEnvironment(m_environment);
        replay.start(siblingProgram("velorin-devsim"), {QStringLiteral("--replay"), m_folder, QStringLiteral("--link"), link,
                                                        QStringLiteral("--speed"), QStringLiteral("max")});
        QVERIFY(replay.waitForReadyRead(5000) && replay.readLine().startsWith("/dev/pts/"));
        ScopedEnv port("ELEXS_COM4", link.toLocal8Bit());
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", QByteArray());
        ScopedEnv trace("ELEXS_TRACE", m_home.filePath(QStringLiteral("replayed.log")).toLocal8Bit());
        for (const QList<Ran> &run : m_com4Runs) {
            CLOSECOM();
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
            for (const Ran &ran : run) {
                QList<int> read;
                if (ran.kind == QLatin1String("wheat")) {
                    for (int i = 0; i < 23; ++i)
                        SENDBYTE(20);
                    read = runBurstExchange();
                } else {
                    read = runStartExchange(200);
                    if (!ran.cut) {
                        read += runBurstExchange();
                    } else if (!ran.burst.isEmpty()) {
                        SENDBYTE(DeviceSimulator::kCmdBurst);
                        read += readBytes(int(ran.burst.size()));
                    }
                }
                QCOMPARE(read, ran.start + ran.burst);
            }
        }
        CLOSECOM();
        ::kill(static_cast<pid_t>(replay.processId()), SIGTERM);
        QVERIFY(replay.waitForFinished(5000));
        const QString told = QString::fromLocal8Bit(replay.readAllStandardError());
        QVERIFY2(!told.contains(QLatin1String("where the log has next")), qPrintable(told));
    }

private:
    ProgramRun velorinLog(const QStringList &arguments)
    {
        QProcess command;
        command.setProcessEnvironment(m_environment);
        return runToEnd(command, siblingProgram("velorin-log"), arguments, 20000);
    }

    QTemporaryDir m_home;
    QString m_folder;
    QProcessEnvironment m_environment;
    QList<Ran> m_com4;             // COM4's exchanges, its three runs one after the other
    QList<QList<Ran>> m_com4Runs;  // the same, run by run
    QList<Ran> m_com5;
};

QTEST_GUILESS_MAIN(TestLogTwoPrograms)
#include "test_log_two_programs.moc"
