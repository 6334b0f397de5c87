// The program's side of the serial-link library: found by name in the program's own
// installation, each routine looked up at its first call, and a program that keeps working,
// with one plain line on standard error, when the library or a routine is missing.
#include "ElexsLibrary.h"
#include "CapturedStderr.h"
#include "SystemLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class ElexsLoaderTest : public QObject {
    Q_OBJECT

    // Once a library named libELEXS.so is loaded, the system loader hands it to every later
    // search by that name, so the cases that find nothing run before those that load one.
private slots:
    void missingLibraryLeavesEveryCallHarmless();
    void neverLoadsFromTheCurrentDirectory();
    void missingRoutinesAreToldOnceAndTheOthersWork();
    void findsTheLibraryBesideTheProgram();
};

void ElexsLoaderTest::findsTheLibraryBesideTheProgram()
{
    // Tests live in bin/ with the library in lib/velorin/ beside it, as in an installation.
    ElexsLibrary link;
    QCOMPARE(link.openCom("COM9:nonsense"), int16_t(0));  // loads the library, opens nothing
    const QString loaded = link.loadedFile();
    QVERIFY2(!loaded.isEmpty(), "the library beside the program was not loaded");
    QCOMPARE(QFileInfo(loaded).absolutePath(),
             QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/velorin")));
}

void ElexsLoaderTest::missingLibraryLeavesEveryCallHarmless()
{
    if (const QString installed = elexsOnTheSystemPath(); !installed.isEmpty())
        QSKIP(qPrintable(installedLibraryNote(installed)));
    QTemporaryDir empty;
    CapturedStderr stderrText;
    ElexsLibrary link({empty.path()});
    QCOMPARE(link.openCom("COM4:38400,N,8,2"), int16_t(0));
    QCOMPARE(link.readByte(), int16_t(-1));
    link.sendByte(1);
    link.delay(5);
    link.timeInit();
    link.closeCom();
    QCOMPARE(link.openCom("COM3:38400,N,8,2"), int16_t(0));

    const QString told = stderrText.text();
    QCOMPARE(told.count(QLatin1Char('\n')), 1);
    QVERIFY2(told.contains(QLatin1String("ELEXS")) && told.contains(empty.path()), qPrintable(told));
    QVERIFY(link.loadedFile().isEmpty());
}

void ElexsLoaderTest::neverLoadsFromTheCurrentDirectory()
{
    if (const QString installed = elexsOnTheSystemPath(); !installed.isEmpty())
        QSKIP(qPrintable(installedLibraryNote(installed)));
    QTemporaryDir empty;
    QTemporaryDir cwd;
    QVERIFY(QFile::copy(QStringLiteral(INCOMPLETE_LIBRARY_DIR "/libELEXS.so"), cwd.filePath(QStringLiteral("libELEXS.so"))));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd.path());

    CapturedStderr stderrText;
    ElexsLibrary link({empty.path()});
    const int16_t status = link.openCom("COM4:38400,N,8,2");
    QDir::setCurrent(previous);

    QCOMPARE(status, int16_t(0));
    QVERIFY(link.loadedFile().isEmpty());
    QVERIFY(stderrText.text().contains(QLatin1String("could not be loaded")));
}

void ElexsLoaderTest::missingRoutinesAreToldOnceAndTheOthersWork()
{
    CapturedStderr stderrText;
    ElexsLibrary link({QStringLiteral(INCOMPLETE_LIBRARY_DIR)});
    QCOMPARE(link.openCom("COM4:38400,N,8,2"), int16_t(7));
    QCOMPARE(link.readByte(), int16_t(42));
    for (int i = 0; i < 3; ++i) {
        link.sendByte(1);
        link.delay(1);
        link.timeInit();
        link.closeCom();
    }
    const QStringList lines = stderrText.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    for (const char *routine : {"SENDBYTE", "DELAY", "TIMEINIT", "CLOSECOM"}) {
        QCOMPARE(lines.filter(QLatin1String(routine)).size(), 1);
    }
}

QTEST_GUILESS_MAIN(ElexsLoaderTest)
#include "test_elexs_loader.moc"
