// What scripts/build-windows-qt.sh and scripts/build-windows-qtsvg.sh tell a developer, checked
// over small fakes of their slow steps: the compile's progress every few seconds with ninja's step
// count and the log's name, and the SVG module's source asked of the archive once, its answer told
// in one plain line by later runs until the archive or the version changes.
#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kScriptMs = 60000;

QString scripts()
{
    return QStringLiteral(VELORIN_SCRIPTS_DIR);
}

bool writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

ProgramRun runBash(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess bash;
    bash.setProcessEnvironment(environment);
    return runToEnd(bash, QStringLiteral("bash"), arguments, kScriptMs);
}

QStringList linesMatching(const QString &text, const QRegularExpression &pattern)
{
    QStringList found;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (pattern.match(line).hasMatch())
            found << line;
    }
    return found;
}

QStringList fileLinesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// build-windows-qtsvg.sh over fakes of dpkg-query, apt-cache and apt-get on the PATH, a Qt
// prefix that looks like one of build-windows-qt.sh's, and a cache of the test's own. apt-get
// source fails as a mirror does that lists the source but has not its files (404), or with
// FAKE_OFFLINE as one that cannot be reached; each such fetch is counted. The fakes answer for
// FAKE_VERSION and FAKE_DSC, so a test changes the version and the archive's index by those.
class FakeArchive {
public:
    bool make()
    {
        const QString bin = m_folder.filePath(QStringLiteral("bin"));
        const QString qt = m_folder.filePath(QStringLiteral("qt"));
        return m_folder.isValid() && QDir().mkpath(bin) && QDir().mkpath(qt + QStringLiteral("/lib/cmake/Qt6")) &&
               writeExecutable(qt + QStringLiteral("/velorin-qt.stamp"), "0123456789abcdef\n") &&
               writeExecutable(qt + QStringLiteral("/lib/cmake/Qt6/qt.toolchain.cmake"), "\n") &&
               writeExecutable(bin + QStringLiteral("/dpkg-query"),
                               "#!/bin/sh\n"
                               "case \"$*\" in *Status*) echo 'install ok installed' ;; *) echo \"$FAKE_VERSION\" ;; esac\n") &&
               writeExecutable(bin + QStringLiteral("/apt-cache"),
                               "#!/bin/sh\nprintf 'Package: qt6-svg\\nVersion: %s\\n' \"$FAKE_VERSION\"\n") &&
               writeExecutable(bin + QStringLiteral("/apt-get"),
                               "#!/bin/sh\n"
                               "case \"$*\" in\n"
                               "*--print-uris*) echo \"'http://deb.debian.org/debian/pool/main/q/qt6-svg/qt6-svg_$FAKE_VERSION.dsc'"
                               " qt6-svg_$FAKE_VERSION.dsc 2302 SHA256:$FAKE_DSC\" ;;\n"
                               "source*) echo \"$*\" >> \"$FAKE_CALLS\"\n"
                               "  if [ -n \"$FAKE_OFFLINE\" ]; then\n"
                               "    echo \"E: Failed to fetch http://deb.debian.org/debian/pool/main/q/qt6-svg/qt6-svg_6.4.2.orig.tar.xz  Temporary failure resolving 'deb.debian.org'\"\n"
                               "  else\n"
                               "    echo 'E: Failed to fetch http://deb.debian.org/debian/pool/main/q/qt6-svg/qt6-svg_6.4.2.orig.tar.xz  404  Not Found [IP: 203.0.113.80 80]'\n"
                               "  fi\n"
                               "  echo 'E: Failed to fetch some archives.'; exit 100 ;;\n"
                               "*) echo \"unexpected: apt-get $*\" >&2; exit 1 ;;\n"
                               "esac\n");
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), m_folder.filePath(QStringLiteral("bin")) + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_folder.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("FAKE_CALLS"), calls());
        environment.insert(QStringLiteral("FAKE_VERSION"), QStringLiteral("6.4.2-2"));
        environment.insert(QStringLiteral("FAKE_DSC"), QStringLiteral("85fc5a16d4ae8928cc26c0a254178d3a81ae090f6407377278cb8167f7c0ec55"));
        return environment;
    }

    QStringList arguments() const
    {
        return {scripts() + QStringLiteral("/build-windows-qtsvg.sh"), QStringLiteral("-j1"), m_folder.filePath(QStringLiteral("qt"))};
    }

    // How many times apt-get source was asked to fetch.
    int fetches() const { return int(fileLinesOf(calls()).size()); }

private:
    QString calls() const { return m_folder.filePath(QStringLiteral("apt-get-source.calls")); }

    QTemporaryDir m_folder;
};

} // namespace

class WindowsBuildScriptsTest : public QObject {
    Q_OBJECT

private slots:
    // A fake compile of eight steps, a step every 0.6 s, reported every second: the lines come
    // while it runs, with ninja's count going up and the log's name, none after it ended, and its
    // exit status is the routine's.
    void theCompileSaysHowFarItIs()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString compile = folder.filePath(QStringLiteral("compile"));
        QVERIFY(writeExecutable(compile, "#!/bin/sh\n"
                                         "for i in 1 2 3 4 5 6 7 8; do echo \"[$i/8] Building CXX object $i.o\"; sleep 0.6; done\n"
                                         "exit 7\n"));
        const QString log = folder.filePath(QStringLiteral("build.log"));
        const QString program = QStringLiteral(
            "set -euo pipefail; say() { echo \"build-windows-qt: $*\" >&2; }; progress_every=1\n"
            "source \"$1/windows-qt-cache.sh\"\n"
            "status=0; run_with_progress build-windows-qt \"$2\" \"$3\" || status=$?\n"
            "echo ended >&2; sleep 2.5; exit $status\n");
        const ProgramRun run = runBash({QStringLiteral("-c"), program, QStringLiteral("bash"), scripts(), log, compile},
                                       QProcessEnvironment::systemEnvironment());
        QCOMPARE(run.exitCode, 7);

        const QString beforeEnd = run.err.section(QStringLiteral("ended\n"), 0, 0);
        const QRegularExpression progress(QStringLiteral("^build-windows-qt: step (\\d) of 8 \\(\\d+ %\\), .* in; log: (.*)$"));
        const QStringList lines = linesMatching(beforeEnd, progress);
        QVERIFY2(lines.size() >= 2, qPrintable(run.err));
        int last = 0;
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = progress.match(line);
            QVERIFY2(match.captured(1).toInt() >= last, qPrintable(run.err));
            last = match.captured(1).toInt();
            QCOMPARE(match.captured(2), log);
        }
        QVERIFY2(last > 1, qPrintable(run.err));
        QVERIFY2(!run.err.section(QStringLiteral("ended\n"), 1).contains(QLatin1String("step")), qPrintable(run.err));
        // The compile's own lines are in the log, not on the terminal.
        QVERIFY(!run.err.contains(QLatin1String("Building CXX")));
        QVERIFY(QFile::exists(log));
    }

    // A configure or a compile that fails, run as both Qt builds run theirs: the end of the log
    // (a compile's first errors, when it has any) is shown, the whole log is kept where the
    // line naming it says, in the script's own name, and the script exits 1. One that succeeds
    // says nothing and keeps nothing.
    void aFailedStepKeepsItsLog_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");

        const QByteArray hundredLines = "for i in $(seq 100); do echo \"line $i\"; done\n";
        QTest::newRow("configure fails") << QStringLiteral("configure_logged") << (hundredLines + "exit 1\n") << 1
                                         << QStringLiteral("build-windows-qt: configure failed; the whole log is in ")
                                         << QStringList{QStringLiteral("line 61"), QStringLiteral("line 100")}
                                         << QStringList{QStringLiteral("line 60")};
        QTest::newRow("compile fails with errors")
            << QStringLiteral("compile_logged build-windows-qt")
            << QByteArray("for i in $(seq 30); do echo \"FAILED: object $i.o\"; echo \"[$i/30] x\"; done\nexit 2\n") << 1
            << QStringLiteral("build-windows-qt: the build failed; the whole log is in ")
            << QStringList{QStringLiteral("FAILED: object 1.o"), QStringLiteral("FAILED: object 20.o")}
            << QStringList{QStringLiteral("FAILED: object 21.o"), QStringLiteral("[1/30]")};
        QTest::newRow("compile fails without errors")
            << QStringLiteral("compile_logged build-windows-qt") << (hundredLines + "exit 2\n") << 1
            << QStringLiteral("build-windows-qt: the build failed; the whole log is in ")
            << QStringList{QStringLiteral("line 61"), QStringLiteral("line 100")} << QStringList{QStringLiteral("line 60")};
        QTest::newRow("configure succeeds") << QStringLiteral("configure_logged") << hundredLines << 0 << QString()
                                            << QStringList() << QStringList{QStringLiteral("line")};
        QTest::newRow("compile succeeds") << QStringLiteral("compile_logged build-windows-qt") << hundredLines << 0 << QString()
                                          << QStringList() << QStringList{QStringLiteral("line")};
    }

    void aFailedStepKeepsItsLog()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, step);
        QFETCH(int, exitCode);
        QFETCH(QString, told);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString command = folder.filePath(QStringLiteral("step"));
        QVERIFY(writeExecutable(command, "#!/bin/sh\n" + step));
        const QString log = folder.filePath(QStringLiteral("step.log"));
        const QString kept = folder.filePath(QStringLiteral("last-failed-step.log"));
        // $0 is the script's name, as common.sh's say takes it.
        const QString program = QStringLiteral("set -euo pipefail\n"
                                               "source \"$1/common.sh\"; source \"$1/windows-qt-cache.sh\"\n"
                                               "%1 \"$2\" \"$3\" \"$4\"\n"
                                               "echo went on >&2\n")
                                    .arg(call);
        const ProgramRun run = runBash({QStringLiteral("-c"), program, QStringLiteral("build-windows-qt.sh"), scripts(), log, kept, command},
                                       QProcessEnvironment::systemEnvironment());
        QCOMPARE(run.exitCode, exitCode);
        for (const QString &line : shown)
            QVERIFY2(run.err.contains(line + QLatin1Char('\n')), qPrintable(run.err));
        for (const QString &line : notShown)
            QVERIFY2(!run.err.contains(line + QLatin1Char('\n')) && !run.err.contains(line + QLatin1Char(' ')), qPrintable(run.err));
        if (exitCode == 0) {
            QCOMPARE(run.err, QStringLiteral("went on\n"));
            QVERIFY(!QFile::exists(kept));
            return;
        }
        QVERIFY2(run.err.endsWith(told + kept + QLatin1Char('\n')), qPrintable(run.err));
        QCOMPARE(fileLinesOf(kept), fileLinesOf(log));
        QVERIFY(fileLinesOf(kept).size() >= 30);
    }

    // The archive lists the source but has not its files, as apt-get source's 404s say. The first
    // run asks and says so in one line of its own; the second asks nothing and says the same; a
    // changed .dsc checksum (the archive's index) or another version asks again.
    void theSvgSourceIsAskedOnce()
    {
        FakeArchive archive;
        QVERIFY(archive.make());
        QProcessEnvironment environment = archive.environment();

        const ProgramRun first = runBash(archive.arguments(), environment);
        QCOMPARE(first.exitCode, 3);
        QCOMPARE(archive.fetches(), 1);
        const QStringList told = linesMatching(first.err, QRegularExpression(QStringLiteral("failed|404")));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QLatin1String("build-windows-qtsvg: apt-get source qt6-svg=6.4.2-2 failed: ")), qPrintable(first.err));
        QVERIFY2(!first.err.contains(QLatin1String("E: ")), qPrintable(first.err));

        const ProgramRun second = runBash(archive.arguments(), environment);
        QCOMPARE(second.exitCode, 3);
        QCOMPARE(archive.fetches(), 1);
        QCOMPARE(second.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(second.err.startsWith(told.first()) && second.err.contains(QLatin1String("remembered")), qPrintable(second.err));

        environment.insert(QStringLiteral("FAKE_DSC"), QStringLiteral("04bdb1f115a486a1b1cb0ab5f8a7f856f2f01de258cb18a5ab4a44a806c28428"));
        QCOMPARE(runBash(archive.arguments(), environment).exitCode, 3);
        QCOMPARE(archive.fetches(), 2);
        environment.insert(QStringLiteral("FAKE_VERSION"), QStringLiteral("6.4.2-3"));
        QCOMPARE(runBash(archive.arguments(), environment).exitCode, 3);
        QCOMPARE(archive.fetches(), 3);
        QCOMPARE(runBash(archive.arguments(), environment).exitCode, 3);
        QCOMPARE(archive.fetches(), 3);
    }

    // A mirror that cannot be reached for a while is no answer of the archive's: told in one line,
    // asked again by the next run, and the 404 that comes once it is back is the one remembered.
    void aMirrorDownIsAskedAgain()
    {
        FakeArchive archive;
        QVERIFY(archive.make());
        QProcessEnvironment environment = archive.environment();
        environment.insert(QStringLiteral("FAKE_OFFLINE"), QStringLiteral("1"));
        for (int run = 1; run <= 2; ++run) {
            const ProgramRun offline = runBash(archive.arguments(), environment);
            QCOMPARE(offline.exitCode, 3);
            QCOMPARE(archive.fetches(), run);
            QVERIFY2(offline.err.contains(QLatin1String("failed: Failed to fetch")) && !offline.err.contains(QLatin1String("E: ")) &&
                         !offline.err.contains(QLatin1String("remembered")),
                     qPrintable(offline.err));
        }
        environment.remove(QStringLiteral("FAKE_OFFLINE"));
        QCOMPARE(runBash(archive.arguments(), environment).exitCode, 3);
        QCOMPARE(archive.fetches(), 3);
        QVERIFY(runBash(archive.arguments(), environment).err.contains(QLatin1String("404 Not Found")));
        QCOMPARE(archive.fetches(), 3);
    }

};

QTEST_GUILESS_MAIN(WindowsBuildScriptsTest)
#include "test_windows_build_scripts.moc"
