// Which device a port name opens: ELEXS_COM<n>, then the user's ports file, then the system's,
// then /dev/ttyS<n-1>; end to end, with the simulated device on a pseudo-terminal and the files
// in a temporary folder.
#include "DeviceSimulator.h"
#include "EditorSaving.h"
#include "ElexsTestSupport.h"
#include "TestFiles.h"
#include "elexs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <sys/stat.h>

using devsim::DeviceSimulator;
using namespace std::chrono_literals;

namespace {

// COM200, so that the default, /dev/ttyS199, is a device no machine has.
constexpr const char *kMode = "COM200:38400,N,8,2";

} // namespace

// Each test maps COM200 in one or more places, calls OPENCOM and judges the outcome by its return
// value, by the lines caught from stderr and by whether the simulated device saw its end opened.
// Qt Test runs init and cleanup around every data row, so each row gets its own folder, device and
// environment. The _data functions run before init, when those members are still null, so they can
// only hand over relative names or placeholders that the test body completes.
class TestElexsPortNames : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The folder has to come first, because path() reads it and the environment values below
        // are built with path(). They point the lookup of both ports files into this folder, so a
        // ports file on the machine running the tests has no say.
        m_folder = std::make_unique<QTemporaryDir>();
        m_device = std::make_unique<DeviceSimulator>();
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", path("config").toLocal8Bit());
        m_system = std::make_unique<ScopedEnv>("ELEXS_SYSTEM_DIR_FOR_TESTS",
                                               path("etc/elexs").toLocal8Bit());
        // A null QByteArray leaves the variable unset, so a COM200 mapping in the developer's own
        // shell can't win over the files a test writes.
        m_variable = std::make_unique<ScopedEnv>("ELEXS_COM200", QByteArray());
    }
    void cleanup()
    {
        // A failed QCOMPARE or QVERIFY returns from the test at once, so the port is closed here
        // and not in the tests. It is closed while the device still exists, and then the members
        // go in the reverse order of init, the folder last because the others refer to paths in
        // it.
        CLOSECOM();
        m_variable.reset();
        m_system.reset();
        m_config.reset();
        m_device.reset();
        m_folder.reset();
    }

    void theFirstSourceThatMapsThePortCounts_data() { sources(); }
    void theFirstSourceThatMapsThePortCounts()
    {
        QFETCH(QStringList, mapped);
        QFETCH(QString, winner);
        // Only the winner gets the device's real path. In the row "user's file over the system's"
        // the user's file names the pseudo-terminal and the system's file names
        // <folder>/not-system, so OPENCOM can return 1 only if the user's file was the one
        // followed.
        mapEverywhere(mapped, winner, QString::fromStdString(m_device->slavePath()));

        CapturedStderr stderrLines;
        if (winner == QLatin1String("default")) {
            // Nothing leads to the device, so the default is tried and it stays closed.
            QCOMPARE(OPENCOM(kMode), 0);
            // The wait has to run out for this check to pass, so it is kept to 100 ms; the
            // positive check further down may take up to 2 s because it ends as soon as the device
            // is opened.
            QVERIFY(!m_device->waitForSlaveOpen(true, 100ms));
            return;
        }
        QCOMPARE(OPENCOM(kMode), 1);
        QCOMPARE(stderrLines.lines(), QStringList());
        QVERIFY(m_device->waitForSlaveOpen(true, 2s));
    }

    void failedOpenSaysWhereThePathCameFrom_data() { sources(); }
    void failedOpenSaysWhereThePathCameFrom()
    {
        QFETCH(QStringList, mapped);
        QFETCH(QString, winner);
        QFETCH(QString, told);
        QFETCH(QString, remedy);
        // The rows carry {user} and {system} in place of paths. For a user row, "from {user}:2"
        // becomes "from <folder>/config/elexs/ports:2", the file and line that the message must
        // name.
        told.replace(QLatin1String("{user}"), userFile())
            .replace(QLatin1String("{system}"), systemFile());
        // Nothing is created at this path, so even the winning source leads to a failed open and
        // the message has to say which source supplied it.
        const QString tried = path("ttyUSB9");
        mapEverywhere(mapped, winner, tried);

        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM(kMode), 0);
        const QStringList lines = stderrLines.lines();
        QCOMPARE(lines.size(), 1);
        // The default row has no mapping, so its path is fixed: port 200 gives /dev/ttyS199. In
        // the other rows both values go into one arg() call, which fills %1 and %2 together, so a
        // percent sign inside the path can't be taken for a placeholder.
        const QString expectedStart = winner == QLatin1String("default")
            ? QStringLiteral("ELEXS: cannot open COM200 (/dev/ttyS199, the default): ")
            : QStringLiteral("ELEXS: cannot open COM200 (%1, %2): ").arg(tried, told);
        QVERIFY2(lines.first().startsWith(expectedStart), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QLatin1String("no such device")), qPrintable(lines.first()));
        // The advice at the end depends on the source: a path from the environment is cured by
        // changing or unsetting the variable, while in all other rows the user is sent to
        // velorin-ports.
        QVERIFY2(lines.first().endsWith(remedy), qPrintable(lines.first()));
    }

    // These rows follow the XDG base directory rule: an unset, empty or relative XDG_CONFIG_HOME
    // is ignored and $HOME/.config is used. The null QByteArray() stands for unset and
    // QByteArray("") for set but empty, so the two must not be interchanged.
    void theUsersFileIsFoundLikeOtherSettings_data()
    {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("file");
        QTest::newRow("XDG_CONFIG_HOME") << QByteArray("xdg") << QByteArray("home")
                                         << QStringLiteral("xdg/elexs/ports");
        QTest::newRow("unset: under HOME") << QByteArray() << QByteArray("home")
                                           << QStringLiteral("home/.config/elexs/ports");
        QTest::newRow("empty: under HOME") << QByteArray("") << QByteArray("home")
                                           << QStringLiteral("home/.config/elexs/ports");
        QTest::newRow("relative: under HOME") << QByteArray("./xdg") << QByteArray("home")
                                              << QStringLiteral("home/.config/elexs/ports");
    }
    void theUsersFileIsFoundLikeOtherSettings()
    {
        QFETCH(QByteArray, configHome);
        QFETCH(QByteArray, home);
        QFETCH(QString, file);
        const QByteArray base = m_folder->path().toLocal8Bit() + '/';
        // Empty and relative values are passed on untouched, since putting the folder in front
        // would turn them into valid absolute paths and the fallback to HOME would never be tried.
        // "xdg" becomes <folder>/xdg, while "./xdg" stays as it is. Passing configHome itself also
        // keeps null distinct from empty.
        ScopedEnv config("XDG_CONFIG_HOME", configHome.isEmpty() || configHome.startsWith('.')
                                                ? configHome
                                                : base + configHome);
        ScopedEnv homeFolder("HOME", base + home);
        // This is the only ports file in the row, so an open that succeeds proves it was looked
        // for in exactly this place. These two local variables override what init set, and only
        // for this test.
        writeFile(path(file), "COM200 " + QByteArray(m_device->slavePath().c_str()) + '\n');

        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM(kMode), 1);
        QCOMPARE(stderrLines.lines(), QStringList());
    }

    void badLinesAreToldOnceAndTheRestIsUsed()
    {
        const QString file = userFile();
        writeFile(file, "# the seeder\nCOM200 relative\nnonsense\nCOM200 "
                        + QByteArray(m_device->slavePath().c_str()) + "\nCOM200 /dev/other\n");
        {
            CapturedStderr stderrLines;
            QCOMPARE(OPENCOM(kMode), 1);
            const QStringList lines = stderrLines.lines();
            QCOMPARE(lines.size(), 3);
            QVERIFY2(lines[0].startsWith(QStringLiteral("ELEXS: %1:2: the device path must be "
                                                        "absolute").arg(file)),
                     qPrintable(lines[0]));
            QVERIFY2(lines[1].startsWith(QStringLiteral("ELEXS: %1:3: not a port mapping").arg(file)),
                     qPrintable(lines[1]));
            QCOMPARE(lines[2], QStringLiteral("ELEXS: %1:5: COM200 is mapped on line 4 already; "
                                              "this line is ignored").arg(file));
            for (const QString &line : lines)
                QVERIFY2(line.endsWith(QLatin1String("this line is ignored")), qPrintable(line));
        }
        {
            CapturedStderr stderrLines;
            QCOMPARE(OPENCOM(kMode), 1); // the same file as before: nothing new to tell
            QCOMPARE(stderrLines.lines(), QStringList());
        }
        writeFile(file, "COM200 " + QByteArray(m_device->slavePath().c_str()) + "\nCOM0 /dev/x\n");
        {
            CapturedStderr stderrLines;
            QCOMPARE(OPENCOM(kMode), 1);
            const QStringList lines = stderrLines.lines();
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].startsWith(QStringLiteral("ELEXS: %1:2: not a port name").arg(file)),
                     qPrintable(lines[0]));
        }
    }

    // A file of junk is told in six lines at most, whatever its size: its first five bad lines,
    // then how many more there are. The same content is not told again.
    void badLinesBeyondTheFifthAreCounted_data()
    {
        QTest::addColumn<int>("badLines");
        QTest::addColumn<QString>("count"); // the line that counts the rest; empty: none
        QTest::newRow("five") << 5 << QString();
        QTest::newRow("six") << 6 << QStringLiteral("1 more bad line skipped");
        QTest::newRow("2,000") << 2000 << QStringLiteral("1995 more bad lines skipped");
        // Each bad line is "x" and a newline, two bytes, so 1 << 19 = 524288 lines make exactly 1
        // MiB. Five are told one by one, which leaves 524283 to count.
        QTest::newRow("1 MiB of junk, the most a ports file may be")
            << (1 << 19) << QStringLiteral("524283 more bad lines skipped");
    }
    void badLinesBeyondTheFifthAreCounted()
    {
        QFETCH(int, badLines);
        QFETCH(QString, count);
        const QString file = userFile();
        writeFile(file, QByteArray("x\n").repeated(badLines));
        // The junk holds no mapping at all, so the search has to go on to the system's file; both
        // opens return 1 only if it does.
        writeFile(systemFile(), "COM200 " + QByteArray(m_device->slavePath().c_str()) + '\n');

        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM(kMode), 1);
        // The second open reads the same junk under the same capture, so the line count below
        // would double if anything were told again.
        QCOMPARE(OPENCOM(kMode), 1);
        const QStringList lines = stderrLines.lines();
        // With five bad lines this gives five messages and no counting line; with six it gives
        // five and "1 more bad line skipped", in the singular; with 2000 it gives five and a count
        // of 1995.
        const int told = std::min(badLines, 5);
        QCOMPARE(lines.size(), told + (count.isEmpty() ? 0 : 1));
        for (int i = 0; i < told; ++i) {
            QVERIFY2(lines[i].startsWith(QStringLiteral("ELEXS: %1:%2: not a port mapping")
                                             .arg(file).arg(i + 1)),
                     qPrintable(lines[i]));
        }
        if (!count.isEmpty())
            QCOMPARE(lines.last(), QStringLiteral("ELEXS: %1: %2").arg(file, count));
    }

    // A pipe where the user's file should be would hold a reader that opened it for good.
    // A ports file as Notepad, PowerShell or another editor saves it opens the port it names; a
    // file in an encoding no reader can be sure of is told, with how to save it, and skipped.
    void aFileAsAnEditorSavesItOpensItsPort_data() { addSavingRows(); }
    void aFileAsAnEditorSavesItOpensItsPort()
    {
        QFETCH(Saving, saving);
        QFETCH(QString, refusal);
        const QString file = userFile();
        // The characters outside ASCII sit only in the comments, so the mapping itself is plain
        // ASCII, yet the bytes of the file still depend on the encoding it is saved in. The
        // mapping also has a trailing comment, which must not become part of the path.
        writeFile(file, savedAs(saving, "# the seeder\u00b4s port\nCOM200 " + QByteArray(m_device->slavePath().c_str())
                                            + "  # \u00fcber USB\n"));
        CapturedStderr stderrLines;
        if (refusal.isEmpty()) {
            QCOMPARE(OPENCOM(kMode), 1);
            QCOMPARE(stderrLines.lines(), QStringList());
            QVERIFY(m_device->waitForSlaveOpen(true, 5s));
            return;
        }
        // With the user's file skipped and no system file written, only the default is left, so
        // two messages are expected: first why the file was skipped, then that /dev/ttyS199 could
        // not be opened.
        QCOMPARE(OPENCOM(kMode), 0);
        const QStringList lines = stderrLines.lines();
        // value() gives an empty string when a line is missing, so too few messages make the check
        // fail with a readable text, where indexing would go out of range.
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("ELEXS: cannot read the ports file %1: %2").arg(file, refusal))
                     && lines.value(0).endsWith(QLatin1String("; it is skipped")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(lines.value(1).startsWith(QLatin1String("ELEXS: cannot open COM200 (/dev/ttyS199")), qPrintable(lines.value(1)));
    }

    // A path with blanks, in quotes, before the word echo.
    void aQuotedPathWithBlanksOpensItsPort()
    {
        const QString linked = path(QStringLiteral("by-id/usb-My Adapter 1"));
        // QFile::link does not create missing folders, so by-id has to be there first. The link
        // stands in for a device name with blanks in it and leads to the pseudo-terminal.
        QVERIFY(QDir().mkpath(QFileInfo(linked).path()));
        QVERIFY(QFile::link(QString::fromStdString(m_device->slavePath()), linked));
        writeFile(userFile(), "COM200 \"" + linked.toUtf8() + "\"  # the seeder\n");
        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM(kMode), 1);
        QCOMPARE(stderrLines.lines(), QStringList());
        QVERIFY(m_device->waitForSlaveOpen(true, 5s));
    }

    // The pipe has no writer, so a plain blocking open for reading would wait until one came. The
    // time limit covers both opens, the single message shows that the second open does not repeat
    // it, and the return value 1 shows that the system's file is used instead.
    void aFileThatIsNoRegularFileIsToldOnceAndSkipped()
    {
        const QString file = userFile();
        // mkfifo needs its parent folder to exist already.
        QVERIFY(QDir().mkpath(path("config/elexs")));
        QCOMPARE(::mkfifo(file.toLocal8Bit().constData(), 0600), 0);
        writeFile(systemFile(), "COM200 " + QByteArray(m_device->slavePath().c_str()) + '\n');

        CapturedStderr stderrLines;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(OPENCOM(kMode), 1);
        QCOMPARE(OPENCOM(kMode), 1);
        QVERIFY(clock.elapsed() < 1000);
        const QStringList lines = stderrLines.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first(), QStringLiteral("ELEXS: cannot read the ports file %1: it is not a "
                                               "regular file; it is skipped").arg(file));
    }

    // Having no file of one's own is the normal case, so the search moves on to the system's file
    // without a word.
    void aMissingFileIsNotTold()
    {
        writeFile(systemFile(), "COM200 " + QByteArray(m_device->slavePath().c_str()) + '\n');
        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM(kMode), 1);
        QCOMPARE(stderrLines.lines(), QStringList());
    }

    // The ports file is read again at each open, so an edit needs no restart of the program. The
    // first OPENCOM succeeds, the second follows the new mapping to a path that does not exist and
    // returns 0.
    void anEditedFileCountsAtTheNextOpen()
    {
        writeFile(userFile(), "COM200 " + QByteArray(m_device->slavePath().c_str()) + '\n');
        QCOMPARE(OPENCOM(kMode), 1);
        writeFile(userFile(), "COM200 " + path("gone").toLocal8Bit() + '\n');
        CapturedStderr stderrLines;
        QCOMPARE(OPENCOM(kMode), 0);
        QVERIFY2(stderrLines.text().contains(path("gone")), qPrintable(stderrLines.text()));
        // No CLOSECOM stands between the two calls, so this shows that the failed OPENCOM has also
        // closed the port opened before it.
        QVERIFY(m_device->waitForSlaveOpen(false, 2s));
    }

    // A relative path would name a device after the folder the program was started in: refused,
    // as a ports file's relative line is, even where such a path leads to a device.
    void aRelativeVariableIsRefusedAsTheFilesRefuseIt()
    {
        DeviceSimulator device(path("com200").toStdString());
        const QString before = QDir::currentPath();
        // With the temporary folder as the current one, the relative name com200 does lead to the
        // second simulator, so the refusal can't be put down to a missing device.
        QVERIFY(QDir::setCurrent(m_folder->path()));
        ScopedEnv variable("ELEXS_COM200", "com200");
        CapturedStderr stderrLines;
        const int16_t opened = OPENCOM(kMode);
        // The old folder is restored before the first check, because a failing QCOMPARE returns at
        // once and would leave the later tests running in a folder that cleanup deletes.
        QDir::setCurrent(before);
        QCOMPARE(opened, 0);
        QCOMPARE(stderrLines.lines(),
                 QStringList{"ELEXS: cannot open COM200 (com200, from ELEXS_COM200 in the "
                             "environment): the device path must be absolute (start with /); to "
                             "use another device, set ELEXS_COM200 to its path, or unset it to "
                             "use the ports files"});
        QVERIFY(!device.waitForSlaveOpen(true, 100ms));
    }

private:
    // The sources that map COM200, and which of them counts.
    void sources()
    {
        // Shared by both tests that go through the sources. The first uses only mapped and winner;
        // told and remedy are the middle and the end of the message that the second one expects.
        QTest::addColumn<QStringList>("mapped");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("remedy");
        const QString fromEnvironment = QStringLiteral("from ELEXS_COM200 in the environment");
        const QString setVariable =
            QStringLiteral("set ELEXS_COM200 to its path, or unset it to use the ports files");
        const QString setName = QStringLiteral("velorin-ports set COM200 <device>");
        // The folder is made per row, after this runs.
        const QString fromUser = QStringLiteral("from {user}:2");
        // The 2 is the line on which mapEverywhere writes the COM200 mapping in both files; adding
        // a line above it there would mean changing these texts too.
        const QString fromSystem = QStringLiteral("from {system}:2");
        QTest::newRow("environment over both files")
            << QStringList{"environment", "user", "system"} << "environment" << fromEnvironment
            << setVariable;
        QTest::newRow("environment alone") << QStringList{"environment"} << "environment"
                                           << fromEnvironment << setVariable;
        QTest::newRow("user's file over the system's") << QStringList{"user", "system"} << "user"
                                                       << fromUser << setName;
        QTest::newRow("user's file alone") << QStringList{"user"} << "user" << fromUser << setName;
        QTest::newRow("system's file alone") << QStringList{"system"} << "system" << fromSystem
                                             << setName;
        // An empty list means that no source is written, and "default" matches no source name, so
        // no mapping gets the device's path. The test spells out the expected text for this row
        // itself, so told stays empty.
        QTest::newRow("nothing: the default") << QStringList() << "default" << QString()
                                              << setName;
    }

    // Every source in mapped maps COM200: the winner to device, the others to paths that are
    // not there, each file's mapping on its second line.
    void mapEverywhere(const QStringList &mapped, const QString &winner, const QString &device)
    {
        // With winner "environment", the variable gets the device's path and the files get
        // <folder>/not-user and <folder>/not-system. Picking the wrong source thus leads to a
        // missing path and never by chance to the device.
        auto target = [&](const QString &source) {
            return (source == winner ? device : path("not-" + source)).toLocal8Bit();
        };
        if (mapped.contains(QLatin1String("environment")))
            qputenv("ELEXS_COM200", target(QStringLiteral("environment")));
        if (mapped.contains(QLatin1String("user")))
            writeFile(userFile(), "# mine\nCOM200 " + target(QStringLiteral("user")) + '\n');
        if (mapped.contains(QLatin1String("system")))
            writeFile(systemFile(),
                  "# the machine's\nCOM200 " + target(QStringLiteral("system")) + "\nCOM1 /x\n");
    }

    QString path(const QString &name) const { return m_folder->filePath(name); }
    // This matches the XDG_CONFIG_HOME set in init, with elexs/ports below it; systemFile()
    // likewise matches the system folder set there. If either side changes alone, the tests write
    // files that are not looked up.
    QString userFile() const { return path(QStringLiteral("config/elexs/ports")); }
    QString systemFile() const { return path(QStringLiteral("etc/elexs/ports")); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<DeviceSimulator> m_device;
    std::unique_ptr<ScopedEnv> m_config;
    std::unique_ptr<ScopedEnv> m_system;
    std::unique_ptr<ScopedEnv> m_variable;
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestElexsPortNames)
#include "test_elexs_port_names.moc"
