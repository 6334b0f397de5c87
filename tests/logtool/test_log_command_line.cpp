// velorin-log as a newcomer meets it: the help names every option, --version answers, a time of
// day is placed on the log's day, and the plot reads as a chart: round times and whole samples
// on its axes, a legend for each mark it draws, each kind of fault in a shape of its own.
#include "VelorinLogRun.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A line log as the library writes it: a CLOCK line, then an exchange every half second for
// `exchanges` of them, samples counting up from 245. Every 10th exchange is a crop command,
// exchange 7 misses a start byte, exchange 12 drops a stale byte and exchange 15 gets no
// answer to its burst (the line breaks there).
class FixtureLog {
public:
    explicit FixtureLog(const char *clock) { line(QByteArray("CLOCK ") + clock); line("OPENCOM COM4:38400,N,8,2 -> 1"); }

    QByteArray exchanges(int count)
    {
        for (int n = 0; n < count; ++n) {
            const int sample = 245 + n % 11;
            if (n % 10 == 9) {
                for (int i = 0; i < 23; ++i)
                    line("SENDBYTE 20");
            } else {
                line("TIMEINIT");
                line("SENDBYTE 1");
                line("DELAY 200");
                line("SENDBYTE 1");
                for (int i = 0; i < 23; ++i) {
                    line("READBYTE -> " + QByteArray::number(n == 7 && i == 3 ? -1 : sample));
                    line("SENDBYTE 0");
                    if (n == 12 && i == 5)
                        line("STALE 1");
                }
            }
            line("SENDBYTE 3");
            for (int i = 0; i < 20; ++i)
                line("READBYTE -> " + QByteArray::number(n == 15 ? -1 : sample));
            m_micros += 500000 - 67 * 100;
        }
        return m_text;
    }

private:
    void line(const QByteArray &text)
    {
        m_text += QByteArray::number(m_micros / 1000000) + '.' + QByteArray::number(m_micros % 1000000).rightJustified(6, '0')
                  + ' ' + text + '\n';
        m_micros += 100;
    }
    long long m_micros = 1000000000;
    QByteArray m_text;
};

int rowCount(const QString &csv)
{
    return int(csv.count(QLatin1Char('\n'))) - 1;  // less the header
}

} // namespace

class LogCommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void helpNamesEveryOptionAndVersionAnswers();
    void timeOfDayIsPlacedOnTheLogsDay_data();
    void timeOfDayIsPlacedOnTheLogsDay();
    void plotAxesAreRoundAndItsLegendNamesEveryMark();

private:
    QString write(const QString &name, const QByteArray &text);
    QTemporaryDir m_folder;
};

void LogCommandLineTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
}

QString LogCommandLineTest::write(const QString &name, const QByteArray &text)
{
    const QString path = m_folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
}

void LogCommandLineTest::helpNamesEveryOptionAndVersionAnswers()
{
    const ProgramRun help = velorinLog({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    for (const char *option : {"record", "cycles", "summary", "plot", "-o, --output", "--from", "--to", "--size",
                               "--system", "--help", "--version", "12:15:41"})
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
    const ProgramRun version = velorinLog({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("velorin-log " VELORIN_VERSION "\n"));
}

void LogCommandLineTest::timeOfDayIsPlacedOnTheLogsDay_data()
{
    QTest::addColumn<QByteArray>("clock");
    QTest::addColumn<QStringList>("bounds");
    QTest::addColumn<QStringList>("sameAs");  // the same bounds with their date; empty: refused
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    QTest::newRow("one day, seconds") << QByteArray("2026-12-19T10:00:00.000+01:00")
                                      << QStringList({"--from", "10:00:05", "--to", "10:00:09.500"})
                                      << QStringList({"--from", "2026-12-19T10:00:05", "--to", "2026-12-19T10:00:09.500"})
                                      << 0 << QString();
    QTest::newRow("one day, minutes, --to only") << QByteArray("2026-12-19T10:00:00.000+01:00")
                                                 << QStringList({"--to", "10:00"})
                                                 << QStringList({"--to", "2026-12-19T10:00"}) << 0 << QString();
    QTest::newRow("over midnight") << QByteArray("2026-12-19T23:59:50.000+01:00")
                                   << QStringList({"--from", "23:59:55"}) << QStringList() << 1
                                   << "velorin-log cycles: --from is a time of day, but the log spans 2026-12-19 to "
                                      "2026-12-20";
    QTest::newRow("no clock") << QByteArray() << QStringList({"--from", "10:00:05"}) << QStringList() << 1
                              << "velorin-log cycles: --from is a time of day, but the log has no CLOCK line";
    QTest::newRow("not a time") << QByteArray("2026-12-19T10:00:00.000+01:00") << QStringList({"--to", "24:00"})
                                << QStringList() << 2 << "velorin-log cycles: --to \"24:00\" is neither";
}

void LogCommandLineTest::timeOfDayIsPlacedOnTheLogsDay()
{
    QFETCH(QByteArray, clock);
    QFETCH(QStringList, bounds);
    QFETCH(QStringList, sameAs);
    QFETCH(int, status);
    QFETCH(QString, told);
    QByteArray text = FixtureLog(clock.isEmpty() ? "2026-12-19T10:00:00.000+01:00" : clock.constData()).exchanges(40);
    if (clock.isEmpty())
        text = text.mid(text.indexOf('\n') + 1);  // the CLOCK line gone
    const QString log = write(QStringLiteral("day.log"), text);
    QVERIFY(!log.isEmpty());
    const ProgramRun run = velorinLog(QStringList({"cycles", log}) + bounds);
    QCOMPARE(run.exitCode, status);
    if (sameAs.isEmpty()) {
        QVERIFY2(run.err.startsWith(told), qPrintable(run.err));
        QCOMPARE(run.out, QString());
        return;
    }
    QCOMPARE(run.err, QString());
    const ProgramRun dated = velorinLog(QStringList({"cycles", log}) + sameAs);
    QCOMPARE(dated.exitCode, 0);
    QVERIFY(rowCount(dated.out) > 0 && rowCount(dated.out) < 40);
    QCOMPARE(run.out, dated.out);
}

void LogCommandLineTest::plotAxesAreRoundAndItsLegendNamesEveryMark()
{
    // 40 exchanges half a second apart from 10:00:00: some 20 s of readings.
    const QString log = write(QStringLiteral("plot.log"), FixtureLog("2026-12-19T10:00:00.000+01:00").exchanges(40));
    QVERIFY(!log.isEmpty());
    const QString svg = m_folder.filePath(QStringLiteral("plot.svg"));
    QCOMPARE(velorinLog({"plot", log, "-o", svg, "--size", "900x500"}).exitCode, 0);
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString picture = QString::fromUtf8(file.readAll());
    QStringList texts;
    static const QRegularExpression textElement(QStringLiteral(">([^<>]+)</text>"));
    for (const QRegularExpressionMatch &match : textElement.globalMatch(picture))
        texts << match.captured(1).trimmed();

    // The time axis: ticks at whole seconds of one round step, evenly apart.
    QList<int> seconds;
    QList<int> values;
    static const QRegularExpression timeTick(QStringLiteral("^10:00:(\\d\\d)$"));
    static const QRegularExpression wholeNumber(QStringLiteral("^\\d+$"));
    for (const QString &text : texts) {
        if (const QRegularExpressionMatch tick = timeTick.match(text); tick.hasMatch())
            seconds << tick.captured(1).toInt();
        else if (wholeNumber.match(text).hasMatch())
            values << text.toInt();
        QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$"))), qPrintable(text));
    }
    QVERIFY2(seconds.size() >= 3, qPrintable(texts.join(QLatin1Char('|'))));
    const int step = seconds[1] - seconds[0];
    QVERIFY2(QList<int>({1, 2, 5, 10}).contains(step), qPrintable(QString::number(step)));
    for (int i = 0; i < seconds.size(); ++i)
        QCOMPARE(seconds[i], seconds[0] + i * step);
    QCOMPARE(seconds[0] % step, 0);
    // The value axis: whole samples, evenly apart, around the samples 245..255.
    QVERIFY2(values.size() >= 3, qPrintable(texts.join(QLatin1Char('|'))));
    for (int i = 1; i < values.size(); ++i)
        QCOMPARE(values[i] - values[i - 1], values[1] - values[0]);
    QVERIFY(values.front() <= 245 && values.back() >= 250);

    for (const char *key : {"right readout (the sample)", "break: an exchange got no answer", "crop command",
                            "missing bytes", "stale bytes", "line lost", "output stuck"})
        QVERIFY2(texts.contains(QLatin1String(key)) || texts.join(QLatin1Char('|')).contains(QLatin1String(key)), key);

    // Each mark in the picture in its own colour: the crop's, the missing byte's, the stale
    // byte's, each also within the plot's area (below the legend), not only in the legend.
    const QString png = m_folder.filePath(QStringLiteral("plot.png"));
    QCOMPARE(velorinLog({"plot", log, "-o", png, "--size", "900x500"}).exitCode, 0);
    QImage image;
    QVERIFY(image.load(png, "PNG"));
    const QList<QRgb> marks = {qRgb(20, 140, 60), qRgb(200, 30, 30), qRgb(120, 40, 160)};
    QSet<QRgb> inLegend;
    QSet<QRgb> inPlot;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            if (marks.contains(pixel))
                (y < 60 ? inLegend : inPlot).insert(pixel);
        }
    }
    for (QRgb mark : marks) {
        QVERIFY2(inLegend.contains(mark), qPrintable(QString::number(mark, 16)));
        QVERIFY2(inPlot.contains(mark), qPrintable(QString::number(mark, 16)));
    }
}

QTEST_GUILESS_MAIN(LogCommandLineTest)
#include "test_log_command_line.moc"
