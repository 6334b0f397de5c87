// Lines the library could not write (a file size limit, a full disk): the log says how many
// were lost where writing worked again, and velorin-log and the replay join nothing across that
// place. The real library writes the log against the simulated device; the limit is the real
// one of the file size (RLIMIT_FSIZE, SIGXFSZ ignored), lowered for a while and raised again.
#include "ElexsTestSupport.h"
#include "FileSizeLimit.h"
#include "ProgramRun.h"
#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using devsim::DeviceSimulator;

namespace {

// The value of a CSV row's column by its header name ("b1", "events").
QString cell(const QStringList &header, const QString &row, const QString &column)
{
    return row.split(QLatin1Char(',')).value(header.indexOf(column));
}

} // namespace

class TestLogLostLines : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : m_environment.keys()) {
            if (name.startsWith(QLatin1String("ELEXS_")))
                m_environment.remove(name);
        }
        setBoth("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral("config")));
        setBoth("XDG_STATE_HOME", m_home->filePath(QStringLiteral("state")));
        setBoth("ELEXS_SYSTEM_DIR_FOR_TESTS", m_home->filePath(QStringLiteral("etc")));
    }
    void cleanup()
    {
        m_scoped.clear();
        m_home.reset();
    }

    void aGapIsMarkedAndNoRowSpansIt_data()
    {
        QTest::addColumn<bool>("intoTheRecord");
        QTest::newRow("ELEXS_TRACE file") << false;
        QTest::newRow("the record") << true;
    }

    // Cycle 2's burst is cut after its fifth read, cycle 3's burst goes on after its third:
    // read as one exchange, cycle 2 would show a whole burst of both cycles' samples.
    void aGapIsMarkedAndNoRowSpansIt()
    {
        QFETCH(bool, intoTheRecord);
        const QString trace = m_home->filePath(QStringLiteral("line.trace"));
        ScopedEnv traceFile("ELEXS_TRACE", intoTheRecord ? QByteArray() : trace.toLocal8Bit());
        if (intoTheRecord)
            writeFile(m_home->filePath(QStringLiteral("config/elexs/record")), "record on\n");

        std::vector<uint8_t> samples;
        for (int value = 1; value <= 3 * 43; ++value)
            samples.push_back(static_cast<uint8_t>(value));
        QList<int> read;
        QString log;
        {
            LinkedDevice line;
            line.device.useValues(samples);
            QCOMPARE(OPENCOM("COM4:38400,N,8,2"), 1);
            log = intoTheRecord ? onlyRecordFile() : trace;
            QVERIFY(!log.isEmpty());
            read += runStartCycle();
            read += runStartExchange(200);
            SENDBYTE(DeviceSimulator::kCmdBurst);
            read += readBytes(5);
            {
                // Room for part of the next line only: its piece stays in the file.
                FileSizeLimit limit(static_cast<rlim_t>(QFileInfo(log).size() + 10));
                QVERIFY(limit.set());
                read += readBytes(15);
                read += runStartExchange(200);
                SENDBYTE(DeviceSimulator::kCmdBurst);
                read += readBytes(3);
            }
            read += readBytes(17); // the calls work on all along
            CLOSECOM();
            CapturedStderr quiet;
            OPENCOM("COM4:bad"); // lets go of the log
        }
        QCOMPARE(read.size(), 3 * 43);
        for (int i = 0; i < read.size(); ++i)
            QCOMPARE(read[i], i + 1);

        const QStringList lines = fileLines(log);
        const QRegularExpression mark(QStringLiteral("^\\d+\\.\\d{6} LOSTLINES (\\d+)$"));
        int marks = 0;
        int at = -1;
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = mark.match(lines[i]);
            if (match.hasMatch()) {
                ++marks;
                at = i;
                // The piece of a line, 15 burst reads, 4 + 46 calls of a start exchange, the
                // burst command and 3 reads.
                QCOMPARE(match.captured(1).toInt(), 1 + 14 + 4 + 46 + 1 + 3);
            }
        }
        QCOMPARE(marks, 1);
        // Dated again after the gap, and the mark at the seconds of the line it goes before.
        QVERIFY2(lines.value(at - 1).contains(QLatin1String(" CLOCK ")), qPrintable(lines.value(at - 1)));
        QCOMPARE(lines.value(at + 1).section(QLatin1Char(' '), 1), QStringLiteral("READBYTE -> 113"));
        QCOMPARE(lines.value(at).section(QLatin1Char(' '), 0, 0), lines.value(at + 1).section(QLatin1Char(' '), 0, 0));
        if (!intoTheRecord) // the size limit cut a line short; the record takes such a piece back
            QVERIFY2(lines.value(at - 2).size() == 10, qPrintable(lines.value(at - 2)));

        const ProgramRun cycles = logtool({QStringLiteral("cycles"), log});
        QCOMPARE(cycles.exitCode, 0);
        const QStringList rows = cycles.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 1 + 3);
        const QStringList header = rows[0].split(QLatin1Char(','));
        // Cycle 1 whole; cycle 2 ends at the gap; after it, what cycle 3's burst still read.
        QCOMPARE(cell(header, rows[1], QStringLiteral("b20")), QStringLiteral("43"));
        QCOMPARE(cell(header, rows[1], QStringLiteral("events")), QString());
        QCOMPARE(cell(header, rows[2], QStringLiteral("b5")), QStringLiteral("71"));
        QCOMPARE(cell(header, rows[2], QStringLiteral("b6")), QString());
        QCOMPARE(cell(header, rows[2], QStringLiteral("events")), QStringLiteral("gap cut"));
        QCOMPARE(cell(header, rows[3], QStringLiteral("b3")), QString());
        QCOMPARE(cell(header, rows[3], QStringLiteral("b4")), QStringLiteral("113"));
        QCOMPARE(cell(header, rows[3], QStringLiteral("b20")), QStringLiteral("129"));
        QCOMPARE(cell(header, rows[3], QStringLiteral("events")), QStringLiteral("cut"));

        // The summary counts the lines the log lost apart from the serial line, which never went
        // away: one gap, from the last line written before it to the mark.
        const ProgramRun summary = logtool({QStringLiteral("summary"), log});
        QCOMPARE(summary.exitCode, 0);
        QVERIFY2(summary.out.contains(QLatin1String("\nSerial line away: 0\n")), qPrintable(summary.out));
        QVERIFY2(summary.out.contains(QLatin1String("\nRecord lines lost: 69, in 1 gap ")), qPrintable(summary.out));
        const QRegularExpression gap(QStringLiteral("\n  69 lost between (\\S+) and (\\S+): [0-9.]+ s\n"));
        const QRegularExpressionMatch told = gap.match(summary.out);
        QVERIFY2(told.hasMatch(), qPrintable(summary.out));
        QVERIFY2(told.captured(1) < told.captured(2), qPrintable(told.captured(0)));

        // The replay takes the mark in its stride: three exchanges, two of them cut.
        QProcess check;
        check.setProcessEnvironment(m_environment);
        check.start(siblingProgram("velorin-devsim"), {QStringLiteral("--replay"), log, QStringLiteral("--check")});
        QVERIFY(check.waitForFinished(10000));
        const QString said = QString::fromLocal8Bit(check.readAllStandardOutput() + check.readAllStandardError());
        QVERIFY2(check.exitStatus() == QProcess::NormalExit, qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("of 3 exchanges")) && said.contains(QLatin1String("2 cut off")),
                 qPrintable(said));
    }

private:
    QString onlyRecordFile() const
    {
        const QString folder = m_home->filePath(QStringLiteral("state/elexs"));
        const QStringList files = QDir(folder).entryList({QStringLiteral("record-*.log")}, QDir::Files);
        return files.size() == 1 ? folder + QLatin1Char('/') + files[0] : QString();
    }

    // For velorin-log's environment and this process's library alike.
    void setBoth(const char *name, const QString &value)
    {
        m_environment.insert(QLatin1String(name), value);
        m_scoped.emplace_back(std::make_unique<ScopedEnv>(name, value.toLocal8Bit()));
    }

    ProgramRun logtool(const QStringList &arguments)
    {
        QProcess command;
        command.setProcessEnvironment(m_environment);
        return runToEnd(command, siblingProgram("velorin-log"), arguments, 10000);
    }

    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<ScopedEnv>> m_scoped;
};

QTEST_GUILESS_MAIN(TestLogLostLines)
#include "test_log_lost_lines.moc"
