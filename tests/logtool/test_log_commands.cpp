// velorin-log's cycles, summary and plot on a line log the real library wrote while the real
// window ran against the simulated device: known samples, a late answer, the cable pulled and
// put back, two crop commands. The table must give exactly those exchanges, values and events,
// and the readouts the window showed.
#include "CapturedStderr.h"
#include "VelorinLogRun.h"
#include "DeviceTraffic.h"
#include "LiveRig.h"
#include "LogText.h"
#include "ScopedEnv.h"
#include "TestFiles.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>

#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <functional>

using namespace std::chrono_literals;

namespace {

// The CSV as rows of named fields (our own output holds no quoted field).
QList<QMap<QString, QString>> csvRows(const QString &csv)
{
    QList<QMap<QString, QString>> rows;
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return rows;
    const QStringList names = lines.front().split(QLatin1Char(','));
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(','));
        QMap<QString, QString> row;
        for (int k = 0; k < names.size(); ++k)
            row[names[k]] = fields.value(k, QStringLiteral("<missing column>"));
        rows << row;
    }
    return rows;
}

std::vector<uint8_t> sequence(int from, int count)
{
    std::vector<uint8_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(uint8_t(from + i));
    return values;
}

// The samples of one exchange as the device sent them, in order.
QStringList sentValues(const devsim::DeviceSimulator &device)
{
    QStringList values;
    for (const devsim::SentByte &byte : device.sent())
        values << QString::number(byte.value);
    return values;
}

QStringList columns(const QMap<QString, QString> &row, const char *prefix, int from, int count)
{
    QStringList values;
    for (int i = from; i < from + count; ++i)
        values << row.value(QLatin1String(prefix) + QString::number(i));
    return values;
}

QStringList numbers(const std::vector<uint8_t> &values)
{
    QStringList out;
    for (uint8_t value : values)
        out << QString::number(value);
    return out;
}

// Pixels that are neither white nor the same colour as the top-left corner.
int inkedPixels(const QImage &image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ++inked;
        }
    }
    return inked;
}

// The right readout's line and dots: blue well above red and green, also where antialiasing
// blends it into white or into a lost span's pink.
bool sampleInk(QRgb pixel)
{
    const QColor c(pixel);
    return c.blue() - c.red() > 60 && c.blue() - c.green() > 30;
}

// The rows of the plot area's frame, top and bottom: the rows dark across most of the picture.
std::pair<int, int> frameRows(const QImage &image)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        const int from = image.width() / 5, to = image.width() * 4 / 5;
        for (int x = from; x < to; ++x) {
            const QColor c(image.pixel(x, y));
            dark += c.red() < 160 && c.green() < 160 && c.blue() < 160;
        }
        if (dark * 10 >= (to - from) * 9) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    return {top, bottom};
}

// The middle columns of the marks drawn in exactly this colour between the rows top and bottom,
// left to right.
QList<int> markColumns(const QImage &image, QRgb colour, int top, int bottom)
{
    QList<int> middles;
    int runStart = -1;
    for (int x = 0; x <= image.width(); ++x) {
        bool marked = false;
        for (int y = top; x < image.width() && y <= bottom && !marked; ++y)
            marked = image.pixel(x, y) == colour;
        if (marked && runStart < 0)
            runStart = x;
        if (!marked && runStart >= 0) {
            middles << (runStart + x - 1) / 2;
            runStart = -1;
        }
    }
    return middles;
}

// A folder on a small tmpfs of its own, filled but for a few kilobytes: a full disk for real.
// Mounting needs root (and a system that lets it); mounted() says whether it is there.
class FullDisk {
public:
    explicit FullDisk(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=256k,mode=0777") == 0;
        if (!m_mounted)
            return;
        QFile filler(folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.resize(std::max<qint64>(0, filler.size() - 8192));
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.toLocal8Bit().constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

// Files in folder whose names begin with a dot: what a write through a temporary file left.
QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(QStringLiteral("^\\.")));
}

QByteArray contentOf(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace

class LogCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cyclesGivesTheSessionsExchanges();
    void readoutColumnsAreTheWindowsTexts();
    void summaryNamesTheLostLineAndHowLongItWasAway();
    void plotWritesPicturesOfTheSizeAsked_data();
    void plotWritesPicturesOfTheSizeAsked();
    void plotBreaksTheLineAtAnExchangeWithNoAnswer();
    void badAndTruncatedLines_data();
    void badAndTruncatedLines();
    void standardInputAndTimeBounds();
    void usageErrors_data();
    void usageErrors();
    void failedOutputLeavesNoFile_data();
    void failedOutputLeavesNoFile();
    void failedCommandLeavesItsOutputAsItWas_data();
    void failedCommandLeavesItsOutputAsItWas();
    void missingLogIsAllThatIsTold_data();
    void missingLogIsAllThatIsTold();
    void fullStandardOutputFails_data();
    void fullStandardOutputFails();
    void noThreadToReadWithIsToldAndLeavesNoFile_data();
    void noThreadToReadWithIsToldAndLeavesNoFile();
    void neverWritesOverItsLog();
    void neverWritesOverTheLogOnStandardInput();
    void refusesWhatIsNoLineLog_data();
    void refusesWhatIsNoLineLog();
    void logTextStaysText_data();
    void logTextStaysText();
    void summaryOfThousandsOfModesStaysShort();
    void summaryListsOfSpoiledExchangesStayShort();

private:
    QTemporaryDir m_folder;
    QString m_log;
    // What the session did, exchange by exchange, as the window and the device saw it.
    struct Seen {
        QString kind;
        QString leftReadout;
        QString rightReadout;
        QStringList sent;  // the samples the device sent
    };
    QList<Seen> m_seen;
    qint64 m_awayMs = 0;
};

void LogCommandsTest::initTestCase()
{
    m_log = m_folder.filePath(QStringLiteral("line.log"));
    ScopedEnv trace("ELEXS_TRACE", m_log.toLocal8Bit());
    ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", QByteArray());
    LiveRig rig;
    Velorin &w = rig.start();
    QVERIFY(rig.com4->waitForSlaveOpen(true, 2s));
    auto run = [&](QAbstractButton *button, const QString &kind) {
        rig.com4->clearSent();
        rig.click(button);
        // A crop button switches polling on; the session's exchanges are the clicks alone.
        w.pollTimer()->stop();
        waitUntilQuiet(*rig.com4);
        m_seen << Seen{kind, w.leftReadout()->text(), w.rightReadout()->text(), sentValues(*rig.com4)};
    };

    rig.com4->useValues(sequence(200, 43));
    run(w.startButton(), QStringLiteral("start"));

    rig.com4->useValues(sequence(200, 43));
    rig.com4->answerOneStartSampleLate(5, 250ms);
    run(w.startButton(), QStringLiteral("start"));
    // The late answer and the ones queued behind it come after the cycle is over; the operator
    // chooses the crop a moment later, when the library drops them before the crop's codes.
    QTest::qWait(400);

    rig.com4->useValues(sequence(100, 20));
    run(w.cropButton(CROP_BARLEY), QStringLiteral("barley"));

    rig.com4->unplug();
    QElapsedTimer away;
    away.start();
    run(w.startButton(), QStringLiteral("start"));
    QTest::qWait(500);
    rig.com4->replug();
    rig.com4->useValues(sequence(150, 43));
    QTest::qWait(300);
    run(w.startButton(), QStringLiteral("start"));
    m_awayMs = away.elapsed();

    rig.com4->useValues(sequence(60, 20));
    run(w.cropButton(CROP_WHEAT), QStringLiteral("wheat"));
    rig.window.reset();

    QVERIFY(QFileInfo(m_log).size() > 0);
    if (qEnvironmentVariableIsSet("VELORIN_KEEP_LOG"))
        QFile::copy(m_log, qEnvironmentVariable("VELORIN_KEEP_LOG"));
}

void LogCommandsTest::cyclesGivesTheSessionsExchanges()
{
    const ProgramRun run = velorinLog({QStringLiteral("cycles"), m_log});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith(QStringLiteral("time,seconds,port,exchange,s0,")));
    QVERIFY(run.out.contains(QStringLiteral(",b20,left_readout,right_readout,missing,stale,events,doubtful\n")));
    const QList<QMap<QString, QString>> rows = csvRows(run.out);
    QCOMPARE(rows.size(), m_seen.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i]["exchange"], m_seen[i].kind);
        QCOMPARE(rows[i]["port"], QStringLiteral("COM4"));
        QVERIFY(!rows[i]["seconds"].isEmpty());
        // Dated from the log's CLOCK lines: "2026-12-19T10:32:00.123+01:00".
        QCOMPARE(rows[i]["time"].size(), 29);
        if (i > 0)
            QVERIFY(rows[i]["time"] > rows[i - 1]["time"]);
    }

    // Known samples, read in full.
    QCOMPARE(columns(rows[0], "s", 0, 23), numbers(sequence(200, 23)));
    QCOMPARE(columns(rows[0], "b", 1, 20), numbers(sequence(223, 20)));
    QCOMPARE(rows[0]["missing"], QStringLiteral("0"));
    QCOMPARE(rows[0]["stale"], QStringLiteral("0"));
    QCOMPARE(rows[0]["events"], QString());
    QCOMPARE(rows[0]["doubtful"], QStringLiteral("0"));

    // The late answer: the read at position 5 got nothing, and so did every read after it in
    // that cycle, its burst included (no value can come from another place); the late bytes
    // were dropped as stale before the next exchange's first command.
    const QMap<QString, QString> &late = rows[1];
    QCOMPARE(columns(late, "s", 0, 6), QStringList({"200", "201", "202", "203", "204", "-1"}));
    const QStringList lateValues = columns(late, "s", 0, 23) + columns(late, "b", 1, 20);
    QCOMPARE(lateValues.mid(5), QStringList(38, QStringLiteral("-1")));
    QCOMPARE(late["missing"], QStringLiteral("38"));
    QVERIFY2(late["stale"].toInt() >= 1, qPrintable(late["stale"]));
    QCOMPARE(late["events"], QString());
    // Its stale bytes make the row doubtful: a stray byte taken as an answer would look the same.
    QCOMPARE(late["doubtful"], QStringLiteral("1"));
    for (const QMap<QString, QString> &row : rows)
        QCOMPARE(row["doubtful"], row["stale"] == QLatin1String("0") ? QStringLiteral("0") : QStringLiteral("1"));

    // Every read of the log in its place: the rows' values, in order, are the log's READBYTE
    // results, whatever the late answer's timing made of them.
    QStringList inRows;
    for (const QMap<QString, QString> &row : rows) {
        for (const QString &value : columns(row, "s", 0, 23) + columns(row, "b", 1, 20)) {
            if (!value.isEmpty())
                inRows << value;
        }
    }
    QStringList inLog;
    for (const QString &line : fileLines(m_log)) {
        const int arrow = line.indexOf(QLatin1String(" READBYTE -> "));
        if (arrow > 0)
            inLog << line.mid(arrow + 13);
    }
    QCOMPARE(inRows, inLog);

    // A crop: no start values, the burst.
    QCOMPARE(columns(rows[2], "s", 0, 23), QStringList(23, QString()));
    QCOMPARE(columns(rows[2], "b", 1, 20), numbers(sequence(100, 20)));
    QCOMPARE(rows[2]["missing"], QStringLiteral("0"));
    QCOMPARE(rows[2]["stale"], QStringLiteral("0"));

    // Unplugged: lost, nothing read; plugged back in: back, everything read.
    QCOMPARE(rows[3]["events"], QStringLiteral("lost"));
    QCOMPARE(rows[3]["missing"], QStringLiteral("43"));
    QCOMPARE(columns(rows[3], "b", 1, 20), QStringList(20, QStringLiteral("-1")));
    QCOMPARE(rows[4]["events"], QStringLiteral("back"));
    QCOMPARE(columns(rows[4], "s", 0, 23), numbers(sequence(150, 23)));
    QCOMPARE(columns(rows[4], "b", 1, 20), numbers(sequence(173, 20)));
    QCOMPARE(rows[4]["missing"], QStringLiteral("0"));

    QCOMPARE(columns(rows[5], "b", 1, 20), numbers(sequence(60, 20)));
    QCOMPARE(rows[5]["events"], QString());

    // What was read is what the device sent.
    for (int i : {0, 2, 4, 5})
        QCOMPARE(columns(rows[i], "s", 0, i == 0 || i == 4 ? 23 : 0) + columns(rows[i], "b", 1, 20), m_seen[i].sent);
}

void LogCommandsTest::readoutColumnsAreTheWindowsTexts()
{
    // The window's texts, with the table's '.' whatever the window's locale.
    const ProgramRun run = velorinLog({QStringLiteral("cycles"), m_log});
    const QList<QMap<QString, QString>> rows = csvRows(run.out);
    QCOMPARE(rows.size(), m_seen.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i]["left_readout"], QString(m_seen[i].leftReadout).replace(QLatin1Char(','), QLatin1Char('.')));
        QCOMPARE(rows[i]["right_readout"], QString(m_seen[i].rightReadout).replace(QLatin1Char(','), QLatin1Char('.')));
    }
    QCOMPARE(rows[0]["left_readout"], QStringLiteral("484.000"));
    QCOMPARE(rows[0]["right_readout"], QStringLiteral("242.000"));
    QCOMPARE(rows[3]["left_readout"], QStringLiteral("-2.000"));
    QCOMPARE(rows[3]["right_readout"], QStringLiteral("-1.000"));
}

void LogCommandsTest::summaryNamesTheLostLineAndHowLongItWasAway()
{
    const ProgramRun run = velorinLog({QStringLiteral("summary"), m_log});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("opened COM4:38400,N,8,2, 1 time")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("Exchanges: 6")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("start    4")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("barley   1")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("wheat    1")), qPrintable(run.out));
    // The late answer's cycle missed 38 reads and the pulled cable's 43 (the cycles test reads
    // them in the table): the reads are counted one by one, not the exchanges.
    QVERIFY2(run.out.contains(QStringLiteral("with missing bytes (reads that got no answer): 2, 81 reads in all\n")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral(" start: 38 missing\n")) && run.out.contains(QStringLiteral(" start: 43 missing\n")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("Serial line away: 1")), qPrintable(run.out));
    // The log lost no line of its own: that count stays apart from the serial line's.
    QVERIFY2(run.out.contains(QStringLiteral("\nRecord lines lost: 0\n")), qPrintable(run.out));
    // "  COM4 lost at <when>, back at <when>: 0.8 s"
    const QRegularExpression lost(QStringLiteral("\n  COM4 lost at [^,]+, back at [^:]+(:[^:]+)*: ([0-9.]+) s\n"));
    const QRegularExpressionMatch match = lost.match(run.out);
    QVERIFY2(match.hasMatch(), qPrintable(run.out));
    const double seconds = match.captured(2).toDouble();
    // Away from the first call on the pulled cable to the reopen: within what the test waited.
    QVERIFY2(seconds >= 0.5 && seconds <= m_awayMs / 1000.0 + 0.1, qPrintable(match.captured(0)));
    QVERIFY2(run.out.contains(QStringLiteral("right readout (the sample): 79.000 to 242.000")), qPrintable(run.out));
    // The cycle with the late answer and the one on the pulled cable.
    QVERIFY2(run.out.contains(QStringLiteral("no answer (-2.000 / -1.000 shown): 2 exchanges")), qPrintable(run.out));
}

void LogCommandsTest::plotWritesPicturesOfTheSizeAsked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("size");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("png, default size") << "plot.png" << QStringList() << QSize(1200, 600);
    QTest::newRow("png, asked") << "plot.PNG" << QStringList({"--size", "640x360"}) << QSize(640, 360);
    QTest::newRow("svg, asked") << "plot.svg" << QStringList({"--size", "900x500"}) << QSize(900, 500);
}

void LogCommandsTest::plotWritesPicturesOfTheSizeAsked()
{
    QFETCH(QString, name);
    QFETCH(QStringList, size);
    QFETCH(QSize, expected);
    const QString picture = m_folder.filePath(name);
    const ProgramRun run = velorinLog(QStringList({"plot", m_log, "-o", picture}) + size);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QImage image;
    if (name.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(picture);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.defaultSize(), expected);
        image = QImage(expected, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        svg.render(&painter);
    } else {
        QVERIFY(image.load(picture, "PNG"));
        QCOMPARE(image.size(), expected);
    }
    // Not blank: axes, labels, the samples and the lost span are drawn.
    QVERIFY2(inkedPixels(image) > expected.width() * expected.height() / 200, qPrintable(QString::number(inkedPixels(image))));
    bool sampleColour = false;
    for (int y = 0; y < image.height() && !sampleColour; ++y) {
        for (int x = 0; x < image.width() && !sampleColour; ++x) {
            const QColor c(image.pixel(x, y));
            sampleColour = c.blue() > 120 && c.red() < 90 && c.green() < 120;
        }
    }
    QVERIFY(sampleColour);
}

void LogCommandsTest::plotBreaksTheLineAtAnExchangeWithNoAnswer()
{
    const QString picture = m_folder.filePath(QStringLiteral("breaks.png"));
    const ProgramRun run = velorinLog({QStringLiteral("plot"), m_log, QStringLiteral("-o"), picture});
    QCOMPARE(run.exitCode, 0);
    QImage image;
    QVERIFY(image.load(picture, "PNG"));
    image = image.convertToFormat(QImage::Format_RGB32);
    const auto [top, bottom] = frameRows(image);
    QVERIFY2(top > 0 && bottom > top + 100, qPrintable(QStringLiteral("%1 %2").arg(top).arg(bottom)));

    // In this session the exchanges that got no answer are the ones with missing bytes (the
    // late answer's cycle and the pulled cable's), so the missing-bytes marks stand at their x.
    const QList<QMap<QString, QString>> rows = csvRows(velorinLog({QStringLiteral("cycles"), m_log}).out);
    int unanswered = 0;
    for (const QMap<QString, QString> &row : rows) {
        QCOMPARE(row["right_readout"] == QLatin1String("-1.000"), row["missing"] != QLatin1String("0"));
        unanswered += row["right_readout"] == QLatin1String("-1.000");
    }
    QCOMPARE(unanswered, 2);
    const QList<int> marks = markColumns(image, qRgb(200, 30, 30), top, bottom);
    QCOMPARE(marks.size(), unanswered);

    // The line is drawn between samples with no unanswered exchange between them (the last two
    // cycles): the check below can see it.
    int longestRun = 0;
    for (int x = 0, inkedRun = 0; x < image.width(); ++x) {
        bool inked = false;
        for (int y = top + 2; y < bottom - 1 && !inked; ++y)
            inked = sampleInk(image.pixel(x, y));
        inkedRun = inked ? inkedRun + 1 : 0;
        longestRun = std::max(longestRun, inkedRun);
    }
    QVERIFY2(longestRun >= 40, qPrintable(QString::number(longestRun)));

    // At an exchange that got no answer the line breaks: no sample ink anywhere in its column.
    for (const int mark : marks) {
        for (int x = mark - 1; x <= mark + 1; ++x) {
            for (int y = top + 2; y < bottom - 1; ++y)
                QVERIFY2(!sampleInk(image.pixel(x, y)), qPrintable(QStringLiteral("sample ink at %1,%2").arg(x).arg(y)));
        }
    }
}

void LogCommandsTest::badAndTruncatedLines_data()
{
    QTest::addColumn<QByteArray>("unreadable");
    QTest::newRow("a read that is no number") << QByteArray("READBYTE -> lots");
    QTest::newRow("a line of 10 MB") << "READBYTE -> " + QByteArray(10 << 20, '9');
    QTest::newRow("a line cut short") << QByteArray("READBY");
}

void LogCommandsTest::badAndTruncatedLines()
{
    QFETCH(QByteArray, unreadable);
    QFile source(m_log);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray text = source.readAll();
    // A line that cannot be read in place of the fifth read of the first exchange's burst, and
    // the program killed while writing the log's last line.
    int read = text.indexOf(" SENDBYTE 3\n");
    for (int i = 0; i < 5; ++i)
        read = text.indexOf(" READBYTE -> ", read + 1);
    const int lineStart = text.lastIndexOf('\n', read) + 1;
    text.replace(read + 1, text.indexOf('\n', read) - read - 1, unreadable);
    text.append("123.4567 READBY");
    const QString broken = m_folder.filePath(QStringLiteral("broken.log"));
    writeFile(broken, text);
    const int badLine = text.left(lineStart).count('\n') + 1;

    const ProgramRun run = velorinLog({QStringLiteral("cycles"), broken});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.startsWith(broken + QStringLiteral(":%1: ").arg(badLine)), qPrintable(run.err.left(200)));
    QVERIFY2(run.err.endsWith(QStringLiteral("velorin-log cycles: 1 line of the log could not be read (told above) and was left out\n")),
             qPrintable(run.err.right(200)));
    // A read of unknown place: the exchange shows what was read before it and is cut; what its
    // burst read after it is a piece of an exchange, each value at its own place, never one up.
    const ProgramRun clean = velorinLog({QStringLiteral("cycles"), m_log});
    const QList<QMap<QString, QString>> cleanRows = csvRows(clean.out);
    const QList<QMap<QString, QString>> rows = csvRows(run.out);
    QCOMPARE(rows.size(), cleanRows.size() + 1);
    QCOMPARE(columns(rows[0], "s", 0, 23), columns(cleanRows[0], "s", 0, 23));
    QCOMPARE(columns(rows[0], "b", 1, 4), columns(cleanRows[0], "b", 1, 4));
    QCOMPARE(columns(rows[0], "b", 5, 16), QStringList(16, QString()));
    QCOMPARE(rows[0]["exchange"], QStringLiteral("start"));
    QCOMPARE(rows[0]["time"], cleanRows[0]["time"]);
    QCOMPARE(rows[0]["events"], QStringLiteral("cut"));
    QCOMPARE(rows[1]["exchange"], QString());
    QCOMPARE(columns(rows[1], "s", 0, 23), QStringList(23, QString()));
    QCOMPARE(columns(rows[1], "b", 1, 5), QStringList(5, QString()));
    QCOMPARE(columns(rows[1], "b", 6, 15), columns(cleanRows[0], "b", 6, 15));
    QCOMPARE(rows[1]["events"], QStringLiteral("cut"));
    // Every exchange after it as before; the last line cut short takes nothing from the last one.
    for (int i = 1; i < cleanRows.size(); ++i)
        QCOMPARE(rows[i + 1], cleanRows[i]);

    // An unreadable file is told and the others read.
    const ProgramRun missing = velorinLog({QStringLiteral("cycles"), m_folder.filePath("none.log"), m_log});
    QCOMPARE(missing.err, m_folder.filePath("none.log") + QStringLiteral(": No such file or directory\n"));
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.out, clean.out);
}

void LogCommandsTest::standardInputAndTimeBounds()
{
    QFile source(m_log);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray text = source.readAll();
    const ProgramRun file = velorinLog({QStringLiteral("cycles"), m_log});
    const ProgramRun piped = velorinLog({QStringLiteral("cycles"), QStringLiteral("-")}, text);
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(piped.out, file.out);

    // --from and --to by the log's seconds: the third to the fifth exchange.
    const QList<QMap<QString, QString>> rows = csvRows(file.out);
    const QString output = m_folder.filePath(QStringLiteral("some.csv"));
    const ProgramRun some = velorinLog({"cycles", m_log, "--from", rows[2]["seconds"], "--to", rows[4]["seconds"], "-o", output});
    QCOMPARE(some.exitCode, 0);
    QCOMPARE(some.out, QString());
    QFile written(output);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QList<QMap<QString, QString>> kept = csvRows(QString::fromUtf8(written.readAll()));
    QCOMPARE(kept.size(), 3);
    QCOMPARE(kept[0]["seconds"], rows[2]["seconds"]);
    QCOMPARE(kept[2]["seconds"], rows[4]["seconds"]);
    if (!rows[2]["time"].isEmpty()) {
        // The same by clock time, as written in the table.
        const ProgramRun byClock = velorinLog({"cycles", m_log, "--from", rows[2]["time"], "--to", rows[4]["time"]});
        QCOMPARE(csvRows(byClock.out).size(), 3);
    }
}

void LogCommandsTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    QTest::newRow("plot without -o") << QStringList({"plot", "x.log"}) << 2 << "velorin-log plot: needs -o FILE";
    QTest::newRow("plot of standard input") << QStringList({"plot", "-", "-o", "a.png"}) << 2
                                            << "velorin-log plot: cannot read standard input";
    QTest::newRow("plot to another format") << QStringList({"plot", "x.log", "-o", "a.jpg"}) << 2
                                            << "velorin-log plot: a.jpg: the picture's name must end in .png or .svg";
    QTest::newRow("bad size") << QStringList({"plot", "x.log", "-o", "a.png", "--size", "12x"}) << 2
                              << "velorin-log plot: --size 12x is not WIDTHxHEIGHT";
    QTest::newRow("bad time") << QStringList({"cycles", "x.log", "--from", "noon"}) << 2
                              << "velorin-log cycles: --from \"noon\" is neither log seconds";
    QTest::newRow("summary with -o") << QStringList({"summary", "x.log", "-o", "a"}) << 2
                                     << "velorin-log summary: takes no -o";
    QTest::newRow("unwritable output") << QStringList({"cycles", "x.log", "-o", "/nonexistent/a.csv"}) << 1
                                       << "velorin-log cycles: cannot write /nonexistent/a.csv: No such file or directory";
}

void LogCommandsTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, told);
    const ProgramRun run = velorinLog(arguments);
    QCOMPARE(run.exitCode, status);
    QVERIFY2(run.err.startsWith(told), qPrintable(run.err));
    QCOMPARE(run.out, QString());
}

void LogCommandsTest::failedOutputLeavesNoFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sizeLimit");  // else a full disk
    QTest::addColumn<bool>("existing");   // the output's name holds a file already
    for (const bool sizeLimit : {false, true}) {
        for (const bool existing : {false, true}) {
            const char *how = sizeLimit ? "size limit" : "full disk";
            const char *before = existing ? ", a file there before" : "";
            QTest::addRow("cycles, %s%s", how, before) << "cycles" << "table.csv" << sizeLimit << existing;
            QTest::addRow("plot png, %s%s", how, before) << "plot" << "readings.png" << sizeLimit << existing;
            QTest::addRow("plot svg, %s%s", how, before) << "plot" << "readings.svg" << sizeLimit << existing;
        }
    }
}

void LogCommandsTest::failedOutputLeavesNoFile()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(bool, sizeLimit);
    QFETCH(bool, existing);
    // A long session: more table and picture than the few kilobytes left.
    const QByteArray session = contentOf(m_log);
    const QString log = m_folder.filePath(QStringLiteral("long.log"));
    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += session;
    writeFile(log, text);

    QTemporaryDir place;
    const QString folder = place.filePath(QStringLiteral("out"));
    std::unique_ptr<FullDisk> disk;
    if (!sizeLimit) {
        disk = std::make_unique<FullDisk>(folder);
        if (!disk->mounted())
            QSKIP("no tmpfs can be mounted here (needs root)");
    }
    QDir().mkpath(folder);
    const QString output = folder + QLatin1Char('/') + name;
    const QByteArray before("what was there before\n");
    if (existing)
        writeFile(output, before);

    // The limit is set in the command's own process; SIGXFSZ left as it is, as a shell leaves it.
    auto limit = [&](QProcess &process) {
        if (!sizeLimit)
            return;
        process.setChildProcessModifier([] {
            const rlimit small{16384, 16384};
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
    };
    const ProgramRun run = velorinLog({command, log, QStringLiteral("-o"), output}, {}, limit);
    QCOMPARE(run.exitCode, 1);
    const QString reason = sizeLimit ? QStringLiteral("File too large") : QStringLiteral("No space left on device");
    QVERIFY2(run.err.endsWith(QStringLiteral("velorin-log %1: cannot write %2: %3\n").arg(command, output, reason)),
             qPrintable(run.err));
    if (existing)
        QCOMPARE(contentOf(output), before);
    else
        QVERIFY2(!QFileInfo::exists(output), qPrintable(QString::number(QFileInfo(output).size())));
    QCOMPARE(hiddenFiles(folder), QStringList());

    // With room it is written whole, in the mode a new file gets (not the temporary file's 0600).
    if (!sizeLimit) {
        disk.reset();
        QDir().mkpath(folder);
        QFile::remove(output);
        const ProgramRun roomy = velorinLog({command, log, QStringLiteral("-o"), output});
        QCOMPARE(roomy.exitCode, 0);
        QVERIFY(QFileInfo(output).size() > 16384 || name.endsWith(QLatin1String(".png")));
        QVERIFY(QFileInfo(output).permissions() & QFileDevice::ReadOther);
        QCOMPARE(hiddenFiles(folder), QStringList());
    }
}

void LogCommandsTest::failedCommandLeavesItsOutputAsItWas_data()
{
    // The logs: "good" the session's, "missing" none there, "unreadable" a name that no open
    // can follow (a link to itself: unreadable to root too), "output" the output file itself.
    QTest::addColumn<QStringList>("arguments");   // the output's place is KEEP
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("output");          // KEEP's name
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");            // the end of standard error; LOGS stands for the folder
    const QString missing = QStringLiteral("LOGS/missing.log: No such file or directory\n");
    const QString unreadable = QStringLiteral("LOGS/loop.log: Too many levels of symbolic links\n");
    QTest::newRow("cycles, missing log") << QStringList{"cycles", "missing", "-o", "KEEP"} << QByteArray()
                                         << "keep.csv" << 1 << missing;
    QTest::newRow("cycles, unreadable log") << QStringList{"cycles", "unreadable", "-o", "KEEP"} << QByteArray()
                                            << "keep.csv" << 1 << unreadable;
    QTest::newRow("cycles, one log read and one missing")
        << QStringList{"cycles", "good", "missing", "-o", "KEEP"} << QByteArray() << "keep.csv" << 1 << missing;
    QTest::newRow("cycles, refused output") << QStringList{"cycles", "output", "-o", "KEEP"} << QByteArray()
                                            << "keep.log" << 1
                                            << "velorin-log cycles: LOGS/keep.log is one of the logs read; name "
                                               "another file for the output\n";
    QTest::newRow("cycles, output the file on standard input")
        << QStringList{"cycles", "-", "-o", "KEEP"} << QByteArray("KEEP") << "keep.log" << 1
        << "velorin-log cycles: LOGS/keep.log is standard input, one of the logs read; name another file for "
           "the output\n";
    for (const char *picture : {"keep.png", "keep.svg"}) {
        QTest::addRow("plot %s, missing log", picture) << QStringList{"plot", "missing", "-o", "KEEP"} << QByteArray()
                                                       << picture << 1 << missing;
        QTest::addRow("plot %s, unreadable log", picture) << QStringList{"plot", "unreadable", "-o", "KEEP"}
                                                          << QByteArray() << picture << 1 << unreadable;
        QTest::addRow("plot %s, one log read and one missing", picture)
            << QStringList{"plot", "good", "missing", "-o", "KEEP"} << QByteArray() << picture << 1 << missing;
    }
    QTest::newRow("plot, refused output") << QStringList{"plot", "output", "-o", "KEEP"} << QByteArray() << "keep.png"
                                          << 1 << "velorin-log plot: LOGS/keep.png is one of the logs read; name "
                                                  "another file for the output\n";
    QTest::newRow("summary, which takes no -o") << QStringList{"summary", "good", "-o", "KEEP"} << QByteArray()
                                                << "keep.txt" << 2 << QString();
}

void LogCommandsTest::failedCommandLeavesItsOutputAsItWas()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, output);
    QFETCH(int, status);
    QFETCH(QString, told);
    QTemporaryDir place;
    const QString keep = place.filePath(output);
    // A good table or picture, from an earlier run: the output's first bytes name a file that
    // is the session's log when the output is named as one of the logs read.
    const QByteArray before = arguments.contains(QStringLiteral("output")) || input == "KEEP"
                                  ? contentOf(m_log)
                                  : QByteArray("what a good run wrote before\n");
    writeFile(keep, before);
    QVERIFY(QFile::link(place.filePath(QStringLiteral("loop.log")), place.filePath(QStringLiteral("loop.log"))));
    for (QString &argument : arguments) {
        if (argument == QLatin1String("KEEP") || argument == QLatin1String("output"))
            argument = keep;
        else if (argument == QLatin1String("good"))
            argument = m_log;
        else if (argument == QLatin1String("missing"))
            argument = place.filePath(QStringLiteral("missing.log"));
        else if (argument == QLatin1String("unreadable"))
            argument = place.filePath(QStringLiteral("loop.log"));
    }
    const ProgramRun run = velorinLog(arguments, {}, [&](QProcess &process) {
        if (input == "KEEP")
            process.setStandardInputFile(keep);
    });
    QCOMPARE(run.exitCode, status);
    told.replace(QLatin1String("LOGS"), place.path());
    QVERIFY2(run.err.endsWith(told), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(contentOf(keep), before);
    QCOMPARE(hiddenFiles(place.path()), QStringList());
}

void LogCommandsTest::missingLogIsAllThatIsTold_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("summary") << QStringList{"summary"};
    QTest::newRow("cycles") << QStringList{"cycles"};
    QTest::newRow("plot") << QStringList{"plot", "-o", "PLACE/new.png"};
}

void LogCommandsTest::missingLogIsAllThatIsTold()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir place;
    const QString missing = place.filePath(QStringLiteral("missing.log"));
    arguments.replaceInStrings(QStringLiteral("PLACE"), place.path());
    const ProgramRun run = velorinLog(arguments << missing);
    QCOMPARE(run.exitCode, 1);
    // No count of the nothing that was read, no header alone, no picture of nothing.
    QCOMPARE(run.err, missing + QStringLiteral(": No such file or directory\n"));
    QCOMPARE(run.out, QString());
    QCOMPARE(QDir(place.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A system that refuses the command the threads it reads with (here every thread's stack is
// larger than the memory there is, as under a shell's "ulimit -s" of terabytes): the command
// says why and fails, and leaves no output and no temporary file.
void LogCommandsTest::noThreadToReadWithIsToldAndLeavesNoFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::newRow("cycles") << QStringList{QStringLiteral("cycles"), QStringLiteral("-o")} << QStringLiteral("table.csv");
    QTest::newRow("summary") << QStringList{QStringLiteral("summary")} << QString();
    QTest::newRow("plot") << QStringList{QStringLiteral("plot"), QStringLiteral("-o")} << QStringLiteral("readings.png");
}

void LogCommandsTest::noThreadToReadWithIsToldAndLeavesNoFile()
{
#ifdef __SANITIZE_THREAD__
    QSKIP("ThreadSanitizer cannot lay out its memory beneath a stack limit of terabytes; "
          "test_linelog_threads refuses the reader's threads one by one instead");
#endif
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QTemporaryDir folder;
    if (!output.isEmpty())
        arguments << folder.filePath(output);
    arguments << m_log;
    const ProgramRun run = velorinLog(arguments, {}, [](QProcess &process) {
        process.setChildProcessModifier([] {
            const rlimit huge{rlim_t(1) << 46, rlim_t(1) << 46};
            ::setrlimit(RLIMIT_STACK, &huge);
        });
    });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("velorin-log %1: cannot start a thread to read the logs: ").arg(arguments[0])),
             qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void LogCommandsTest::fullStandardOutputFails_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("summary") << QStringList({"summary", m_log});
    QTest::newRow("cycles") << QStringList({"cycles", m_log});
    QTest::newRow("record") << QStringList({"record"});
}

void LogCommandsTest::fullStandardOutputFails()
{
    QFETCH(QStringList, arguments);
    const ProgramRun run = velorinLog(arguments, {}, [](QProcess &process) {
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    });
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("velorin-log %1: cannot write to standard output: No space left on device\n")
                          .arg(arguments.front()));
}

void LogCommandsTest::neverWritesOverItsLog()
{
    const QByteArray session = contentOf(m_log);
    QTemporaryDir place;
    const QString log = place.filePath(QStringLiteral("field.log"));
    writeFile(log, session);

    const ProgramRun cycles = velorinLog({QStringLiteral("cycles"), log, QStringLiteral("-o"), log});
    QCOMPARE(cycles.exitCode, 1);
    QCOMPARE(cycles.err, QStringLiteral("velorin-log cycles: %1 is one of the logs read; name another file for the output\n").arg(log));

    // Another name for the same file, and a picture named like the log.
    const QString link = place.filePath(QStringLiteral("also.log"));
    QVERIFY(QFile::link(log, link));
    QVERIFY(velorinLog({QStringLiteral("cycles"), m_log, log, QStringLiteral("-o"), link}).exitCode == 1);
    const QString pictureNamed = place.filePath(QStringLiteral("field.png"));
    QVERIFY(QFile::rename(log, pictureNamed));
    const ProgramRun plot = velorinLog({QStringLiteral("plot"), pictureNamed, QStringLiteral("-o"), pictureNamed});
    QCOMPARE(plot.exitCode, 1);
    QVERIFY2(plot.err.contains(QStringLiteral("is one of the logs read")), qPrintable(plot.err));
    QCOMPARE(contentOf(pictureNamed), session);

    // Appended to the log it reads, the table would grow as fast as it is read.
    const ProgramRun appended = velorinLog({QStringLiteral("cycles"), pictureNamed}, {}, [&](QProcess &process) {
        process.setStandardOutputFile(pictureNamed, QIODevice::Append);
    });
    QCOMPARE(appended.exitCode, 1);
    QVERIFY2(appended.err.contains(QStringLiteral("standard output is %1, one of the logs read").arg(pictureNamed)),
             qPrintable(appended.err));
    QCOMPARE(contentOf(pictureNamed), session);
}

void LogCommandsTest::neverWritesOverTheLogOnStandardInput()
{
    // cycles - -o field.log < field.log: the same file, whatever names it, by its identity.
    const QByteArray session = contentOf(m_log);
    QTemporaryDir place;
    const QString log = place.filePath(QStringLiteral("field.log"));
    writeFile(log, session);
    const QString link = place.filePath(QStringLiteral("table.csv"));
    QVERIFY(QFile::link(log, link));
    for (const QString &output : {log, link}) {
        const ProgramRun run = velorinLog({QStringLiteral("cycles"), QStringLiteral("-"), QStringLiteral("-o"), output},
                                          {}, [&](QProcess &process) { process.setStandardInputFile(log); });
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("velorin-log cycles: %1 is standard input, one of the logs read; name another "
                                         "file for the output\n").arg(output));
        QCOMPARE(contentOf(log), session);
    }
    // Standard input and standard output both the log: the table would be appended as it is read.
    const ProgramRun appended = velorinLog({QStringLiteral("cycles"), QStringLiteral("-")}, {}, [&](QProcess &process) {
        process.setStandardInputFile(log);
        process.setStandardOutputFile(log, QIODevice::Append);
    });
    QCOMPARE(appended.exitCode, 1);
    QCOMPARE(appended.err, QStringLiteral("velorin-log cycles: standard output is standard input, one of the logs read; "
                                          "write to another file\n"));
    QCOMPARE(contentOf(log), session);
    QCOMPARE(hiddenFiles(place.path()), QStringList());
}

void LogCommandsTest::refusesWhatIsNoLineLog_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("summary of a packed record") << "summary" << "tar.gz"
                                                << "record.tar.gz is not a line log: gzip-compressed data; unpack it first\n";
    QTest::newRow("cycles of a packed record") << "cycles" << "tar.gz"
                                               << "record.tar.gz is not a line log: gzip-compressed data; unpack it first\n";
    QTest::newRow("plot of a picture") << "plot" << "png" << "readings.png is not a line log: a PNG picture\n";
    QTest::newRow("summary of binary data") << "summary" << "binary" << "data.bin is not a line log: binary data\n";
    QTest::newRow("summary of a text") << "summary" << "text" << "notes.txt is not a line log: no line of it is one\n";
    QTest::newRow("cycles of a text on standard input") << "cycles" << "stdin"
                                                        << "standard input is not a line log: no line of it is one\n";
}

void LogCommandsTest::refusesWhatIsNoLineLog()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(QString, told);
    QTemporaryDir place;
    QString file;
    QByteArray input;
    if (kind == QLatin1String("tar.gz")) {
        file = place.filePath(QStringLiteral("record.tar.gz"));
        QCOMPARE(QProcess::execute(QStringLiteral("tar"), {"-czf", file, "-C", QFileInfo(m_log).path(),
                                                           QFileInfo(m_log).fileName()}), 0);
    } else if (kind == QLatin1String("png")) {
        file = place.filePath(QStringLiteral("readings.png"));
        QCOMPARE(velorinLog({QStringLiteral("plot"), m_log, QStringLiteral("-o"), file}).exitCode, 0);
    } else if (kind == QLatin1String("binary")) {
        file = place.filePath(QStringLiteral("data.bin"));
        QByteArray bytes;
        for (int i = 0; i < 4096; ++i)
            bytes += char((i * 7919) % 256);
        writeFile(file, bytes);
    } else {
        const QByteArray notes("Seeding, field 4: started at 10:32\nCOM4 checked\n");
        file = place.filePath(QStringLiteral("notes.txt"));
        writeFile(file, notes);
        if (kind == QLatin1String("stdin")) {
            input = notes;
            file = QStringLiteral("-");
        }
    }
    QStringList arguments{command, file};
    if (command == QLatin1String("plot"))
        arguments << QStringLiteral("-o") << place.filePath(QStringLiteral("plot.svg"));
    const ProgramRun run = velorinLog(arguments, input);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.endsWith(QStringLiteral("velorin-log ") + command + QStringLiteral(": ")
                              + (file == QLatin1String("-") ? QString() : place.path() + QLatin1Char('/')) + told),
             qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QVERIFY(!QFileInfo::exists(place.filePath(QStringLiteral("plot.svg"))));
}

void LogCommandsTest::logTextStaysText_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("cell");  // the port's cell as the CSV writes it
    QTest::newRow("hyperlink") << QByteArray("=HYPERLINK(\"http://x.example/\")") << QByteArray("\"'=HYPERLINK(\"\"http\"");
    QTest::newRow("plus") << QByteArray("+SUM(1;1):38400") << QByteArray("'+SUM(1;1)");
    QTest::newRow("at") << QByteArray("@SUM(1+1):38400") << QByteArray("'@SUM(1+1)");
    QTest::newRow("minus") << QByteArray("-2+3:38400") << QByteArray("'-2+3");
    // A tab is written as \x09, which no spreadsheet takes for a formula.
    QTest::newRow("tab") << QByteArray("\tCOM4:38400") << QByteArray("\\x09COM4");
    QTest::newRow("escape, bell, CSI") << QByteArray("COM4\x1b]0;owned\x07\x9b" "2J:38400")
                                       << QByteArray("COM4\\x1b]0;owned\\x07\\x9b2J");
    QTest::newRow("delete") << QByteArray("COM4\x7f\x7f:38400") << QByteArray("COM4\\x7f\\x7f");
    // U+009B, the C1 CSI, as UTF-8: a terminal in a UTF-8 locale takes it as a CSI.
    QTest::newRow("CSI in UTF-8") << QByteArray("COM4\xc2\x9b" "2J:38400") << QByteArray("COM4\\xc2\\x9b2J");
}

void LogCommandsTest::logTextStaysText()
{
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, cell);
    QByteArray text = contentOf(m_log);
    const QByteArray open(" OPENCOM COM4:38400,N,8,2 -> 1\n");
    QVERIFY(text.contains(open));
    text.replace(open, " OPENCOM " + mode + " -> 1\n");
    QTemporaryDir place;
    const QString crafted = place.filePath(QStringLiteral("crafted.log"));
    writeFile(crafted, text);

    auto raw = [](const QByteArray &out) {
        for (char c : out) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\n') || byte >= 0x7f)
                return true;
        }
        return false;
    };
    QProcess cycles;
    cycles.start(QStringLiteral(VELORIN_LOG_PATH), {QStringLiteral("cycles"), crafted});
    QVERIFY(cycles.waitForFinished(30000));
    QCOMPARE(cycles.exitCode(), 0);
    const QByteArray table = cycles.readAllStandardOutput();
    QVERIFY2(!raw(table), table.constData());
    const QList<QByteArray> rows = table.split('\n');
    QVERIFY(rows.size() > 4);
    QVERIFY2(rows[1].contains("," + cell + ",start,"), rows[1].constData());
    // The readouts stay numbers: the cycle on the pulled cable shows -2.000 and -1.000.
    QVERIFY2(rows[4].contains(",-2.000,-1.000,"), rows[4].constData());

    QProcess summary;
    summary.start(QStringLiteral(VELORIN_LOG_PATH), {QStringLiteral("summary"), crafted});
    QVERIFY(summary.waitForFinished(30000));
    QCOMPARE(summary.exitCode(), 0);
    const QByteArray said = summary.readAllStandardOutput();
    QVERIFY2(!raw(said), said.constData());
    QVERIFY2(said.contains("opened " + cell.mid(cell.startsWith("\"'") ? 2 : (cell.startsWith('\'') ? 1 : 0), 8)), said.constData());
}

void LogCommandsTest::summaryOfThousandsOfModesStaysShort()
{
    // A log that opens 20,000 different modes, and COM4 fifty times among them.
    QByteArray text("0.000000 CLOCK 2026-12-19T10:32:00.000+01:00\n");
    for (int i = 0; i < 20050; ++i) {
        const QByteArray seconds = QByteArray::number(1 + i / 1000) + '.' + QByteArray::number(i % 1000).rightJustified(6, '0');
        const QByteArray mode = i % 401 == 0 ? QByteArray("COM4:38400,N,8,2") : "COM1:" + QByteArray::number(i) + ",N,8,2";
        text += seconds + " OPENCOM " + mode + " -> 1\n";
    }
    QTemporaryDir place;
    const QString log = place.filePath(QStringLiteral("modes.log"));
    writeFile(log, text);
    const ProgramRun run = velorinLog({QStringLiteral("summary"), log});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.count(QLatin1Char('\n')) < 60, qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("Ports\n  opened COM4:38400,N,8,2, 50 times\n")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("  and 19991 more opens in other modes\n")), qPrintable(run.out));
}

void LogCommandsTest::summaryListsOfSpoiledExchangesStayShort()
{
    // 25 barley commands, each with its last two reads unanswered and a stale byte dropped.
    LogText crafted;
    crafted.open("COM4:38400,N,8,2", 1);
    crafted.readWait(100);
    std::vector<int> burst(20, 120);
    burst[18] = burst[19] = -1;
    for (int i = 0; i < 25; ++i)
        crafted.crop(10, burst, {{"SENDBYTE", 2, "STALE 1"}});
    crafted.close();
    QTemporaryDir place;
    const QString log = place.filePath(QStringLiteral("spoiled.log"));
    writeFile(log, QByteArray::fromStdString(crafted.text()));
    const ProgramRun run = velorinLog({QStringLiteral("summary"), log});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("\n  with missing bytes (reads that got no answer): 25, 50 reads in all\n")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("\n  with stale bytes (late or extra bytes dropped): 25, 25 bytes in all\n")),
             qPrintable(run.out));
    // Ten of each listed, the rest counted.
    QCOMPARE(run.out.count(QStringLiteral(" barley: 2 missing\n")), 10);
    QCOMPARE(run.out.count(QStringLiteral(" barley: 1 stale\n")), 10);
    QCOMPARE(run.out.count(QStringLiteral("\n  and 15 more\n")), 2);
}

QTEST_MAIN(LogCommandsTest)
#include "test_log_commands.moc"
