// An interrupt while velorin-log names its temporary file anew: the handler removes one whole
// name, the old one or the new one, never a mix of both (a name half rewritten would remove
// another file, or none, and leave the temporary file behind). The probe names two files in
// turn as fast as it can and is ended by a signal at a moment of chance, many times: a name
// copied where the handler reads it shows in two or three runs in a hundred; published whole, in
// none.
#include "TestFiles.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>


class TestLogInterrupt : public QObject {
    Q_OBJECT

private slots:
    void interruptRemovesOneWholeName()
    {
        QTemporaryDir folder;
        // Names near the longest a path may be, for the most bytes in flight, in folders of their
        // own: a mix of the two names is a file that is not there.
        QString first = folder.path();
        QString second = folder.path();
        while (first.size() < 3800) {
            first += QLatin1Char('/') + QString(200, QLatin1Char('a'));
            second += QLatin1Char('/') + QString(200, QLatin1Char('b'));
        }
        first += QStringLiteral("/.log.csv.XXXXXX");
        second += QStringLiteral("/.log.csv.XXXXXX");
        constexpr int kRuns = 400;
        int wholeNameRemoved = 0;
        for (int run = 0; run < kRuns; ++run) {
            writeFile(first, "first");
            writeFile(second, "second");
            QProcess probe;
            const int micros = 200 + int(QRandomGenerator::global()->bounded(3000));
            probe.start(QStringLiteral(VELORIN_TEMPORARY_NAME_PROBE), {first, second, QString::number(micros)});
            QVERIFY(probe.waitForFinished(5000));
            QVERIFY2(probe.exitStatus() == QProcess::CrashExit, probe.readAllStandardError().constData());
            const int left = int(QFileInfo::exists(first)) + int(QFileInfo::exists(second));
            if (left == 1)
                ++wholeNameRemoved;
        }
        QCOMPARE(wholeNameRemoved, kRuns);
    }
};

QTEST_GUILESS_MAIN(TestLogInterrupt)
#include "test_log_interrupt.moc"
