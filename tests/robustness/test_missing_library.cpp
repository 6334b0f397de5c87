// The serial-link library missing, or present without OPENCOM: the program starts, says once on
// standard error what is missing, shows "COM Interface Error", and every control still works.
//
// Once a library named libELEXS.so is loaded, the system loader hands it to every later search by
// that name; so this test runs in an executable of its own, and the case with no library at all
// runs before the one that loads the incomplete build.
#include "ElexsLibrary.h"
#include "RobustnessSupport.h"
#include "CapturedStderr.h"
#include "StartUp.h"
#include "SystemLibrary.h"
#include "Velorin.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class MissingLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void programStartsWithoutItsLibrary();
    void everyControlWorks_data();
    void everyControlWorks();
};

void MissingLibraryTest::programStartsWithoutItsLibrary()
{
    // A copy of the program in a bin/ folder of its own: no library beside it, none in ../lib,
    // none on the system's paths. It is started from a folder that does hold one, which it must
    // leave alone: a program that loads whatever lies in the current directory runs any file
    // of that name it is started beside.
    QTemporaryDir install;
    QVERIFY(QDir(install.path()).mkdir(QStringLiteral("bin")));
    const QString program = install.filePath(QStringLiteral("bin/velorin"));
    QVERIFY(QFile::copy(velorinPath(), program));
    QTemporaryDir workingDirectory;
    QVERIFY(QFile::copy(QStringLiteral(REAL_LIBRARY_FILE), workingDirectory.filePath(QStringLiteral("libELEXS.so"))));
    QProcessEnvironment env = ChildProgram::velorinEnvironment(install.filePath(QStringLiteral("COM4")),
                                                               install.filePath(QStringLiteral("COM3")));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QString());
    if (const QString installed = elexsOnTheSystemPath(env); !installed.isEmpty())
        QSKIP(qPrintable(installedLibraryNote(installed)));

    ChildProgram velorin(program, {}, env);
    velorin.setWorkingDirectory(workingDirectory.path());
    QVERIFY2(velorin.launch(), qPrintable(velorin.errorString()));
    QVERIFY2(velorin.waitForStderr({QStringLiteral("could not be loaded")}, std::chrono::seconds(30)),
             qPrintable(velorin.stderrText()));
    // Both start-up attempts fail; it then waits on its "COM Interface Error" box.
    QTest::qWait(300);
    QVERIFY(velorin.running());
    const QStringList told = velorin.stderrText().split(QLatin1Char('\n')).filter(QStringLiteral("velorin:"));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("ELEXS")) && told.first().contains(install.filePath(QStringLiteral("bin"))),
             qPrintable(told.first()));
}

void MissingLibraryTest::everyControlWorks_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("missing");
    QTest::newRow("no library") << QString() << "could not be loaded";
    QTest::newRow("no OPENCOM") << QStringLiteral(WITHOUT_OPEN_LIBRARY_DIR) << "does not export the routine OPENCOM";
}

void MissingLibraryTest::everyControlWorks()
{
    QFETCH(QString, folder);
    QFETCH(QString, missing);
    QTemporaryDir empty;
    if (folder.isEmpty()) {
        if (const QString installed = elexsOnTheSystemPath(); !installed.isEmpty())
            QSKIP(qPrintable(installedLibraryNote(installed)));
        folder = empty.path();
    }

    CapturedStderr capture;
    QStringList messages;
    {
        ElexsLibrary link({folder});
        const std::unique_ptr<Velorin> window = startVelorin(link, [&](const QString &text) { messages << text; });
        Velorin &w = *window;
        QCOMPARE(messages, QStringList{QStringLiteral("COM Interface Error")});

        for (QAbstractButton *control : std::initializer_list<QAbstractButton *>{
                 w.startButton(), w.autoButton(), w.cropButton(CROP_BARLEY), w.cropButton(CROP_WHEAT),
                 w.cropButton(CROP_RYE), w.cropButton(CROP_OATS), w.cropButton(CROP_PEA), w.com4Box(),
                 w.com3Box()}) {
            const qint64 ms = msTaken([&] { QTest::mouseClick(control, Qt::LeftButton); });
            QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1 took %2 ms").arg(control->objectName()).arg(ms)));
        }
        // Auto's ticks run Start cycles too.
        QTest::qWait(700);
        QCOMPARE(w.leftReadout()->text(), QStringLiteral("-2.000"));
        QCOMPARE(w.rightReadout()->text(), QStringLiteral("-1.000"));
        QCOMPARE(w.checkState(ComBox::Com4), Qt::Unchecked);
        QCOMPARE(w.checkState(ComBox::Com3), Qt::Unchecked);
        w.close();
    }
    QCOMPARE(messages, (QStringList{QStringLiteral("COM Interface Error"), QStringLiteral("COM4 not available"),
                                   QStringLiteral("COM3 not available")}));

    const QStringList told = capture.text().split(QLatin1Char('\n')).filter(QStringLiteral("velorin:"));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(missing), qPrintable(told.first()));
}

QTEST_MAIN(MissingLibraryTest)
#include "test_missing_library.moc"
