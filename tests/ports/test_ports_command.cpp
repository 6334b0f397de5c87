// velorin-ports: what it writes into the ports files, what it lists, how it refuses wrong use,
// and that a name it sets is what the program opens, with nothing in the environment.
#include "DeviceSimulator.h"
#include "EditorSaving.h"
#include "ProgramRun.h"
#include "SmallDisk.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using devsim::DeviceSimulator;

namespace {

// Gives the path of a program in the folder of this test binary, which is where velorin-ports and
// velorin are expected to be. applicationDirPath needs the application object, so call this from a
// running test and not from a static initialiser.
QString sibling(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// The line of a listing that shows a port name.
QString listingLine(const QString &listing, const QString &name)
{
    // The match is two blanks, the name and one more blank. That last blank keeps COM1 from
    // finding the line of COM10 or COM12. The first match is returned.
    for (const QString &line : listing.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("  ") + name + QLatin1Char(' ')))
            return line;
    }
    // An empty string means that the listing has no line for the name, and the tests use it to
    // show that a port is not listed.
    return {};
}

} // namespace

// Runs the built velorin-ports as a child process and checks its exit code, its two outputs and
// the bytes it leaves on disk. Each test works in a temporary folder with an environment of its
// own, so neither the ports files nor the variables of the machine take part.
class TestPortsCommand : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the files or variables another one left.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(path("home")));
        // A technician's session: a home, no port variables, no stand-in for the system file.
        m_environment = QProcessEnvironment::systemEnvironment();
        // keys() returns a list of its own, so taking names out of the environment inside the loop
        // does not disturb the iteration.
        for (const QString &name : m_environment.keys()) {
            if (name.startsWith(QLatin1String("ELEXS_")))
                m_environment.remove(name);
        }
        m_environment.insert(QStringLiteral("HOME"), path("home"));
        // With XDG_CONFIG_HOME left in place the command would write below that folder, and
        // userFile(), which is built on home/.config, would name the wrong file.
        m_environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        // The variable takes the folder and not the file. The folder is not made here, so a test
        // has no system file until it writes one.
        m_environment.insert(QStringLiteral("ELEXS_SYSTEM_DIR_FOR_TESTS"),
                             QFileInfo(systemFile()).path());
    }
    void cleanup()
    {
        // Closed here and not in the test, because a failed check returns from the test at once.
        // Closing the descriptor also gives up a lock taken through it.
        if (m_lockHolder >= 0)
            ::close(m_lockHolder);
        // Without the reset, the next cleanup would close the same number again, which may by then
        // belong to another open file.
        m_lockHolder = -1;
        // Destroying the QTemporaryDir removes the folder and what the test left in it.
        m_folder.reset();
    }

    void setMakesTheUsersFileAndItsFolders()
    {
        // init makes the home folder and nothing below it, so .config/elexs has to come from the
        // command itself.
        const ProgramRun run = ports({"set", "COM4", "/dev/velorin-com4"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        QVERIFY2(run.out.startsWith(QStringLiteral("COM4 -> /dev/velorin-com4, in %1\n")
                                        .arg(userFile())),
                 qPrintable(run.out));
        const QByteArray text = read(userFile());
        // The line end in front of COM4 is part of the check: a new file must have at least one
        // line before its first mapping.
        QVERIFY2(text.endsWith("\nCOM4 /dev/velorin-com4\n"), text.constData());
        // Hidden entries are listed too, so a leftover whose name starts with a dot would also
        // fail this. The lock file is expected to stay after the run.
        QCOMPARE(QDir(QFileInfo(userFile()).path()).entryList(QDir::AllEntries | QDir::Hidden
                                                              | QDir::NoDotAndDotDot),
                 (QStringList{"ports", "ports.lock"})); // no temporary file left behind
    }

    void setGoesUnderXdgConfigHomeWhenItIsSet()
    {
        // The path below XDG_CONFIG_HOME is elexs/ports, without the .config part that belongs to
        // the home folder. The file below home must then not appear at all.
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("xdg"));
        QCOMPARE(ports({"set", "COM3", "/dev/ttyAMA0"}).exitCode, 0);
        QVERIFY(read(path("xdg/elexs/ports")).endsWith("\nCOM3 /dev/ttyAMA0\n"));
        QVERIFY(!QFile::exists(userFile()));
    }

    void editsKeepEveryOtherLine_data()
    {
        // Both columns hold whole files and are compared byte for byte, so blanks, line ends and
        // the order of lines count as much as the mapping.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("after");
        // The three blanks before the old comment become one: the mapping is written afresh and
        // the comment put behind it. The empty line and the neighbours stay as they were.
        QTest::newRow("replaced in place, comment kept")
            << QByteArray("# the machine\nCOM3 /dev/a\nCOM4 /dev/old   # the seeder\n\nCOM5 /dev/c\n")
            << QStringList{"set", "COM4", "/dev/new"}
            << QByteArray("# the machine\nCOM3 /dev/a\nCOM4 /dev/new # the seeder\n\nCOM5 /dev/c\n");
        // The last line has no line end here. One must be added before the new mapping, or the two
        // would run together as "COM3 /dev/aCOM4 /dev/new".
        QTest::newRow("added at the end")
            << QByteArray("# mine\nCOM3 /dev/a") << QStringList{"set", "COM4", "/dev/new"}
            << QByteArray("# mine\nCOM3 /dev/a\nCOM4 /dev/new\n");
        // The first COM4 line, though it has no path, marks the place where the new mapping goes.
        // The two later COM4 lines are dropped. COM04 is a different word and stays.
        QTest::newRow("repeated and broken lines of the name go")
            << QByteArray("COM4\nCOM3 /dev/a\nCOM4 /dev/x\nCOM04 /dev/y\nCOM4 relative\n")
            << QStringList{"set", "COM4", "/dev/new"}
            << QByteArray("COM4 /dev/new\nCOM3 /dev/a\nCOM04 /dev/y\n");
        // Names are compared with their case, so com4 is not COM4. The replaced line keeps its own
        // CR LF although the line after it ends in a bare LF.
        QTest::newRow("other names' bad lines stay")
            << QByteArray("nonsense\r\nCOM4 /dev/x\r\ncom4 /dev/y\n")
            << QStringList{"set", "COM4", "/dev/new"}
            << QByteArray("nonsense\r\nCOM4 /dev/new\r\ncom4 /dev/y\n");
        QTest::newRow("line ends of a file saved on Windows kept")
            << QByteArray("# c\r\nCOM4 /dev/x\r\nCOM3 /dev/a # b\r\n")
            << QStringList{"set", "COM4", "/dev/new"}
            << QByteArray("# c\r\nCOM4 /dev/new\r\nCOM3 /dev/a # b\r\n");
        // The unfinished last line and the added one both get CR LF, following the line end
        // already used in the file.
        QTest::newRow("added to a file saved on Windows")
            << QByteArray("# c\r\nCOM3 /dev/a") << QStringList{"set", "COM4", "/dev/new"}
            << QByteArray("# c\r\nCOM3 /dev/a\r\nCOM4 /dev/new\r\n");
        // Both COM4 lines go, the first with its comment. COM40 begins with the same four
        // characters and must stay, so the whole word has to be compared.
        QTest::newRow("unset takes only that name")
            << QByteArray("# c\nCOM4 /dev/x # old\nCOM3 /dev/a\nCOM40 /dev/b\nCOM4 /dev/z\n")
            << QStringList{"unset", "COM4"} << QByteArray("# c\nCOM3 /dev/a\nCOM40 /dev/b\n");
        // The word stands between the path and the comment. Behind the # it would be part of the
        // comment.
        QTest::newRow("set --echo writes the word, the comment after it")
            << QByteArray("COM3 /dev/a\nCOM4 /dev/old   # the seeder\n")
            << QStringList{"set", "COM4", "/dev/new", "--echo"}
            << QByteArray("COM3 /dev/a\nCOM4 /dev/new echo # the seeder\n");
        QTest::newRow("set --echo adds the word with the mapping")
            << QByteArray("# mine\nCOM3 /dev/a\n") << QStringList{"set", "COM4", "/dev/new", "--echo"}
            << QByteArray("# mine\nCOM3 /dev/a\nCOM4 /dev/new echo\n");
        // A set writes the whole mapping and not just the path, so naming the same path without
        // --echo still changes the line. The echo word of COM3 is left alone.
        QTest::newRow("set without --echo drops the word")
            << QByteArray("COM4 /dev/x echo\r\nCOM3 /dev/a echo\r\n") << QStringList{"set", "COM4", "/dev/x"}
            << QByteArray("COM4 /dev/x\r\nCOM3 /dev/a echo\r\n");
        QTest::newRow("unset takes a line with the word")
            << QByteArray("COM4 /dev/x echo\nCOM3 /dev/a\n") << QStringList{"unset", "COM4"}
            << QByteArray("COM3 /dev/a\n");
        // An unset that finds nothing must not even add the missing line end.
        QTest::newRow("unset of a name not there")
            << QByteArray("# c\nCOM3 /dev/a") << QStringList{"unset", "COM4"}
            << QByteArray("# c\nCOM3 /dev/a");
    }
    void editsKeepEveryOtherLine()
    {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, arguments);
        writeFile(userFile(), before);
        const ProgramRun run = ports(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        // QTEST compares with the "after" column of the current row, so that column needs no
        // QFETCH.
        QTEST(read(userFile()), "after");
    }

    // A file that Notepad, PowerShell or another editor saved is listed as the library reads it
    // and edited in its own encoding, line ends kept; one in an encoding no reader can be sure
    // of is refused with how to save it, and left as it was.
    void anEditorsFileIsListedAndEditedAsItWasSaved_data() { addSavingRows(); }
    void anEditorsFileIsListedAndEditedAsItWasSaved()
    {
        QFETCH(Saving, saving);
        QFETCH(QString, refusal);
        // The accent in the comment is outside ASCII, so its bytes differ between encodings, and
        // an edit that rewrote the file in another one would show in the comparison below.
        const QByteArray before = savedAs(saving, "# the seeder\u00b4s ports\nCOM3 /dev/a\nCOM4 /dev/old\n");
        writeFile(userFile(), before);
        // The listing is taken before the edit, so reading and editing are both judged on the file
        // as the editor left it.
        const QString listing = ports({}).out;
        ProgramRun run = ports({"set", "COM4", "/dev/new"});
        // A refused encoding is told twice, by the listing next to the file's name and by set on
        // the error output. Set ends with 1, the code for a file it cannot handle, and not with
        // the 2 of wrong use.
        if (!refusal.isEmpty()) {
            QVERIFY2(listing.contains(QStringLiteral("%1 (cannot be read: %2").arg(userFile(), refusal)), qPrintable(listing));
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.startsWith(QStringLiteral("velorin-ports: cannot read %1: %2").arg(userFile(), refusal)),
                     qPrintable(run.err));
            QCOMPARE(read(userFile()), before);
            return;
        }
        QVERIFY2(listing.contains(QStringLiteral("%1 (2 mappings)").arg(userFile())), qPrintable(listing));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        // The expected bytes come from the same helper as the input, with the COM4 path as the one
        // difference, so a byte order mark or line end lost in the edit fails here.
        QCOMPARE(read(userFile()), savedAs(saving, "# the seeder\u00b4s ports\nCOM3 /dev/a\nCOM4 /dev/new\n"));
    }

    void unsetWithoutAFileMakesNone()
    {
        // Having nothing to take out is a success, not an error, and must not leave an empty ports
        // file behind.
        const ProgramRun run = ports({"unset", "COM4"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QLatin1String("nothing changed")), qPrintable(run.out));
        QVERIFY(!QFileInfo::exists(userFile()));
    }

    // Someone keeps the file in another folder behind a link, for the user's file or the
    // machine's: the change goes into that file, whole, and the link stays for the next edit.
    void aLinkedFileIsWrittenWhereItLeads_data()
    {
        QTest::addColumn<bool>("system");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("set, the user's file") << false << QStringList{"set", "COM4", "/dev/new"}
                                              << QByteArray("# shared\r\nCOM3 /dev/a\r\nCOM4 /dev/new\r\n");
        QTest::newRow("unset, the user's file") << false << QStringList{"unset", "COM4"}
                                                << QByteArray("# shared\r\nCOM3 /dev/a\r\n");
        QTest::newRow("set, the system's file") << true << QStringList{"set", "--system", "COM4", "/dev/new"}
                                                << QByteArray("# shared\r\nCOM3 /dev/a\r\nCOM4 /dev/new\r\n");
    }
    void aLinkedFileIsWrittenWhereItLeads()
    {
        QFETCH(bool, system);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, after);
        const QString file = system ? systemFile() : userFile();
        const QString elsewhere = path("dotfiles/ports");
        writeFile(elsewhere, "# shared\r\nCOM3 /dev/a\r\nCOM4 /dev/old\r\n");
        // The mode differs from the 0644 a new file commonly gets, so the permission check below
        // shows whether the replacement took over the mode of the old file.
        QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0640), 0);
        // The folder that holds the link has to be there first, because QFile::link does not make
        // it.
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(QFile::link(elsewhere, file));

        const ProgramRun run = ports(arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("%1 is a symbolic link; the change is in the file it leads to, %2\n")
                                      .arg(file, elsewhere)),
                 qPrintable(run.out));
        QCOMPARE(QFileInfo(file).symLinkTarget(), elsewhere);
        QCOMPARE(read(elsewhere), after);
        // 0640 is read and write for the owner and read for the group. Qt reports the rights of
        // the current user as separate flags, and the test owns the file, so the User flags appear
        // as well.
        QCOMPARE(QFileInfo(elsewhere).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
        // The new file was made beside the one it replaced, and nothing of it is left.
        QCOMPARE(QDir(path("dotfiles")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"ports", "ports.lock"}));
    }

    // The link leads to a file not made yet (the shared one not copied there yet), directly,
    // relatively or through another link: the file is made where the link leads and the link
    // stays. Where its folder is missing (a share not mounted), the write fails and the link
    // stays as it was, rather than a file of the user's own taking its place unsaid.
    void aLinkThatLeadsNowhereStaysALink_data()
    {
        // The text stored in the user's link. Empty means the full path of the first hop, which
        // the test body works out.
        QTest::addColumn<QByteArray>("linkText");
        QTest::addColumn<QString>("secondLink"); // "": no link between
        QTest::addColumn<QString>("leadsTo");
        QTest::addColumn<bool>("written");
        QTest::newRow("to a missing file") << QByteArray() << QString() << QStringLiteral("dotfiles/ports") << true;
        // The link lies in home/.config/elexs, so three steps up lead to the temporary folder and
        // from there to dotfiles/ports.
        QTest::newRow("relative, to a missing file")
            << QByteArray("../../../dotfiles/ports") << QString() << QStringLiteral("dotfiles/ports") << true;
        // The chain is ports to dotfiles/ports.link to dotfiles/ports. The last of these does not
        // exist yet.
        QTest::newRow("through a link, to a missing file")
            << QByteArray() << QStringLiteral("dotfiles/ports.link") << QStringLiteral("dotfiles/ports") << true;
        // The test body makes dotfiles but not share, so here there is no folder in which the file
        // could be made.
        QTest::newRow("into a missing folder") << QByteArray() << QString() << QStringLiteral("share/ports") << false;
    }
    void aLinkThatLeadsNowhereStaysALink()
    {
        QFETCH(QByteArray, linkText);
        QFETCH(QString, secondLink);
        QFETCH(QString, leadsTo);
        QFETCH(bool, written);
        QVERIFY(QDir().mkpath(path("dotfiles")));
        QVERIFY(QDir().mkpath(QFileInfo(userFile()).path()));
        const QString target = path(leadsTo);
        // The first hop of the chain: the target itself, or the link in between when the row names
        // one.
        const QString first = secondLink.isEmpty() ? target : path(secondLink);
        if (!secondLink.isEmpty())
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(first).constData()), 0);
        const QByteArray firstText = linkText.isEmpty() ? QFile::encodeName(first) : linkText;
        // symlink stores the text as it is given and does not ask whether it leads anywhere, which
        // both the relative and the dangling rows need.
        QCOMPARE(::symlink(firstText.constData(), QFile::encodeName(userFile()).constData()), 0);

        const ProgramRun run = ports({"set", "COM4", "/dev/new"});
        struct stat link;
        // lstat looks at the link itself. stat would follow it, and would fail in the row where
        // the target is never made.
        QCOMPARE(::lstat(QFile::encodeName(userFile()).constData(), &link), 0);
        QVERIFY2(S_ISLNK(link.st_mode), "the link was replaced by a file");
        char kept[4096] = {};
        // readlink does not end the text with a zero. The array starts zeroed and one byte is held
        // back, so the text can be read as a string in the next check.
        QCOMPARE(::readlink(QFile::encodeName(userFile()).constData(), kept, sizeof kept - 1), ssize_t(firstText.size()));
        // The text must be the same and not just lead to the same place: a relative link turned
        // into an absolute one would fail here.
        QCOMPARE(QByteArray(kept), firstText);
        if (written) {
            QCOMPARE(run.exitCode, 0);
            // The message names the end of the chain. In the row with two links that is
            // dotfiles/ports and not ports.link.
            QVERIFY2(run.out.contains(QStringLiteral("%1 is a symbolic link; the change is in the file it leads to, %2\n")
                                          .arg(userFile(), target)),
                     qPrintable(run.out));
            QVERIFY(read(target).endsWith("\nCOM4 /dev/new\n"));
            // Links are left out of the list, so the row with ports.link in this folder can share
            // the expectation of the others.
            QCOMPARE(QDir(path("dotfiles")).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot),
                     (QStringList{"ports", "ports.lock"}));
        } else {
            QCOMPARE(run.exitCode, 1);
            // The error names the path the user knows, that of the link, and is the whole of the
            // error output.
            QCOMPARE(run.err, QStringLiteral("velorin-ports: cannot write %1: No such file or directory\n").arg(userFile()));
        }
    }

    // A write that takes only part of the file (a size limit reached half way) or none of it (a
    // full disk): the old file stays, every byte of it, and the command fails with the reason.
    void aFileThatCannotBeWrittenWholeStaysAsItWas_data()
    {
        QTest::addColumn<bool>("smallDisk");
        QTest::newRow("a file size limit") << false;
        QTest::newRow("a full disk") << true;
    }
    void aFileThatCannotBeWrittenWholeStaysAsItWas()
    {
        QFETCH(bool, smallDisk);
        const QString folder = QFileInfo(userFile()).path();
        QVERIFY(QDir().mkpath(folder));
        std::unique_ptr<SmallDisk> disk;
        std::function<void()> limit;
        if (smallDisk) {
            // The small disk is mounted over the folder of the ports file, so this must come
            // before the file is written, or the mount would hide it. The pointer is declared
            // outside the block to live until the test ends.
            disk = SmallDisk::mountedOn(folder, QStringLiteral("16k"));
            if (!disk)
                QSKIP("needs a small disk: root, and leave to mount a tmpfs (the size limit row runs anyway)");
        } else {
            // This runs in the child before velorin-ports starts, so the test process itself stays
            // without a limit. An ignored signal stays ignored across exec, so a write past the
            // limit fails with an error instead of ending the command.
            limit = [] {
                ::signal(SIGXFSZ, SIG_IGN);
                // The limit is in bytes and lies between the two sizes. The old file has 44 bytes
                // and fits. The new mapping adds 60, which makes at least 104, so the write stops
                // part of the way through.
                const rlimit small{64, 64};
                ::setrlimit(RLIMIT_FSIZE, &small);
            };
        }
        const QByteArray before("# the workshop's adapters\nCOM3 /dev/ttyUSB1\n");
        writeFile(userFile(), before);
        // Filled after the ports file is written, so the old content is whole on the disk and what
        // runs out is the room for the new file.
        if (disk)
            disk->fill(folder + QStringLiteral("/filler"));

        // In the full disk row limit is empty, and runProgram then sets nothing up in the child.
        const ProgramRun run = ports({"set", "COM4", "/dev/serial/by-id/usb-a-long-name-of-the-adapter-port0"}, limit);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("velorin-ports: cannot write %1: ").arg(userFile())),
                 qPrintable(run.err));
        // The old bytes survive because the new content goes to a file of its own first. Writing
        // over the old file in place would have destroyed it by the time the error came.
        QCOMPARE(read(userFile()), before);
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The filler is the test's own file. What remains must be the ports file and its lock,
        // with no half-written copy.
        left.removeAll(QStringLiteral("filler"));
        QCOMPARE(left, (QStringList{"ports", "ports.lock"}));
    }

    void systemWritesTheSystemsFile()
    {
        writeFile(systemFile(), "# installed by the dealer\nCOM4 /dev/old\n");
        // The option stands before the port name here and after it in the unset below, so both
        // places are covered.
        const ProgramRun run = ports({"set", "--system", "COM4", "/dev/ttyAMA0"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(read(systemFile()), QByteArray("# installed by the dealer\nCOM4 /dev/ttyAMA0\n"));
        QVERIFY(!QFileInfo::exists(userFile()));
        QCOMPARE(ports({"unset", "COM4", "--system"}).exitCode, 0);
        // Taking out the last mapping leaves the file with its comment. It is not deleted.
        QCOMPARE(read(systemFile()), QByteArray("# installed by the dealer\n"));
    }

    // Root may write anywhere, so the refusal is seen by an ordinary user.
    void aRefusedSystemWriteSaysItNeedsRoot()
    {
        writeFile(systemFile(), "COM4 /dev/old\n");
        // The folder must lose its write permission too. The command makes a new file beside the
        // old one, and that depends on the rights of the folder, not on those of the file.
        QFile::setPermissions(QFileInfo(systemFile()).path(), QFileDevice::ReadOwner
                                  | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                  | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                  | QFileDevice::ExeGroup);
        QFile::setPermissions(systemFile(), QFileDevice::ReadOwner | QFileDevice::ReadOther
                                                | QFileDevice::ReadGroup);
        ProgramRun run;
        // Permission bits do not stop root, so a test started by root runs the command under an
        // ordinary user id.
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("setpriv is not installed, to run the command as another user");
            // QTemporaryDir makes its folder for the owner alone. The execute right for others
            // lets uid 65534 pass through to the system file without being able to list the
            // folder.
            QFile::setPermissions(m_folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ExeOther);
            run = runProgram(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups",
                                       sibling("velorin-ports"), "set", "COM4", "/dev/new",
                                       "--system"});
            // 126 and 127 are the usual codes for a program that could not be executed or found.
            // They say nothing about velorin-ports, so the test is skipped and not failed.
            if (run.exitCode == 126 || run.exitCode == 127)
                QSKIP("velorin-ports is not reachable for uid 65534 from this build folder");
        } else {
            run = ports({"set", "COM4", "/dev/new", "--system"});
        }
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("cannot write %1").arg(systemFile())),
                 qPrintable(run.err));
        // The advice repeats the refused arguments behind sudo, so the line can be typed as it
        // stands.
        QVERIFY2(run.err.contains(QLatin1String("needs root: sudo velorin-ports set COM4 /dev/new "
                                                "--system")),
                 qPrintable(run.err));
        QCOMPARE(read(systemFile()), QByteArray("COM4 /dev/old\n"));
    }

    void wrongUseShowsTheUsage_data()
    {
        // The rows cover a wrong number of arguments, names and paths that are not allowed, and
        // options that do not fit the command.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("set alone") << QStringList{"set"};
        QTest::newRow("set without a path") << QStringList{"set", "COM4"};
        QTest::newRow("set with two paths") << QStringList{"set", "COM4", "/dev/a", "/dev/b"};
        QTest::newRow("port 0") << QStringList{"set", "COM0", "/dev/a"};
        QTest::newRow("lower case") << QStringList{"set", "com4", "/dev/a"};
        // Set refuses COM04 as a name, while a COM04 line already in a file is left there, as the
        // edit rows show.
        QTest::newRow("leading zero") << QStringList{"set", "COM04", "/dev/a"};
        QTest::newRow("relative path") << QStringList{"set", "COM4", "ttyUSB0"};
        QTest::newRow("blank in path") << QStringList{"set", "COM4", "/dev/my tty"};
        // In a ports file # begins a comment, so this path would be read back as /dev/tty.
        QTest::newRow("# in path") << QStringList{"set", "COM4", "/dev/tty#1"};
        // Written unchecked, this one argument would become two lines and map COM3 as well.
        QTest::newRow("line end in path") << QStringList{"set", "COM4", "/dev/a\nCOM3 /dev/b"};
        QTest::newRow("unset alone") << QStringList{"unset"};
        QTest::newRow("unset with a path") << QStringList{"unset", "COM4", "/dev/a"};
        QTest::newRow("unknown command") << QStringList{"remove", "COM4"};
        QTest::newRow("unknown option") << QStringList{"--frobnicate"};
        QTest::newRow("--force alone") << QStringList{"--force"};
        QTest::newRow("unset --force") << QStringList{"unset", "COM4", "--force"};
        // ESC [2J clears a terminal, so a listing that printed such a path would act on the screen
        // of the reader.
        QTest::newRow("escape in path") << QStringList{"set", "COM4", "/dev/a\x1b[2J"};
        QTest::newRow("DEL in path") << QStringList{"set", "COM4", "/dev/a\x7f"};
        // U+0085 is C2 85 in UTF-8. The refusal has to work on characters, because bytes from 80
        // to 9F also occur inside ordinary letters.
        QTest::newRow("C1 control in path (UTF-8 NEL)")
            << QStringList{"set", "COM4", QString::fromUtf8("/dev/a\u0085b")};
        // U+009B is the one-character form of ESC [, so it begins the same kind of terminal
        // command without an ESC in the path.
        QTest::newRow("C1 control in path (UTF-8 CSI)")
            << QStringList{"set", "COM4", QString::fromUtf8("/dev/\u009b2J")};
        QTest::newRow("--system alone") << QStringList{"--system"};
        QTest::newRow("--echo alone") << QStringList{"--echo"};
        QTest::newRow("unset --echo") << QStringList{"unset", "COM4", "--echo"};
        QTest::newRow("the word echo for a path") << QStringList{"set", "COM4", "echo"};
    }
    void wrongUseShowsTheUsage()
    {
        QFETCH(QStringList, arguments);
        const ProgramRun run = ports(arguments);
        // 2 stands for wrong use. A file that cannot be read or written gives 1.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QLatin1String("usage: velorin-ports")), qPrintable(run.err));
        QCOMPARE(run.out, QString());
        // The arguments are judged before anything is touched, so neither file may exist
        // afterwards.
        QVERIFY(!QFileInfo::exists(userFile()));
        QVERIFY(!QFileInfo::exists(systemFile()));
    }

    // The option refused is named as it was typed, whatever getopt made of it.
    void refusedOptionIsNamed_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("told");
        QTest::newRow("long") << QStringList{"--bogus"} << "unknown option --bogus";
        QTest::newRow("long with a value") << QStringList{"set", "COM4", "/dev/a", "--bogus=1"} << "unknown option --bogus";
        QTest::newRow("short") << QStringList{"-x"} << "unknown option -x";
        // Two short options in one argument: s is accepted and x alone is named in the message.
        QTest::newRow("short among others") << QStringList{"-sx"} << "unknown option -x";
        // The option is known here and its value is what is wrong, so the message differs from the
        // one for an unknown option.
        QTest::newRow("a value for a flag") << QStringList{"unset", "COM4", "--system=yes"} << "--system takes no value";
    }
    void refusedOptionIsNamed()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, told);
        const ProgramRun run = ports(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("velorin-ports: ") + told + QStringLiteral("\nusage: velorin-ports")),
                 qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }

    // Letters whose UTF-8 bytes include 0x80..0x9F (here "П", D0 9F, and "А", D0 90) are no
    // control characters.
    void setTakesANameInAnyAlphabet()
    {
        const QString name = QString::fromUtf8("/dev/serial/by-id/usb-Завод_Прибор_АП-if00");
        // Guards the test itself: if the name did not contain these bytes, the checks below would
        // pass without showing anything.
        QVERIFY(name.toUtf8().contains("\xd0\x9f"));
        const ProgramRun run = ports({"set", "COM4", name});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        QVERIFY(read(userFile()).endsWith("\nCOM4 " + name.toUtf8() + '\n'));
    }

    // Every open would refuse these, so set does too, unless told to write it anyway.
    void setRefusesWhatIsNoTerminal_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("kind");
        QTest::newRow("a regular file") << "file" << "a regular file";
        QTest::newRow("a folder") << "folder" << "a folder";
        QTest::newRow("a named pipe") << "fifo" << "a named pipe";
        QTest::newRow("/dev/null") << "/dev/null" << "a device of another kind";
        QTest::newRow("a link to a file") << "link" << "a regular file";
    }
    void setRefusesWhatIsNoTerminal()
    {
        QFETCH(QString, made);
        QFETCH(QString, kind);
        // The value is used as it stands for /dev/null. The other kinds are words that the
        // branches below replace with a path made in the temporary folder.
        QString target = made;
        if (made == QLatin1String("file") || made == QLatin1String("link")) {
            target = path("file");
            writeFile(target, "root:x:0:0\n");
        } else if (made == QLatin1String("folder")) {
            target = path("home");
        } else if (made == QLatin1String("fifo")) {
            target = path("fifo");
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        }
        // The refusal names the link, as it was typed, but gives the kind of what it leads to.
        // That is why the row expects "a regular file".
        if (made == QLatin1String("link")) {
            QVERIFY(QFile::link(target, path("link")));
            target = path("link");
        }

        const ProgramRun refused = ports({"set", "COM4", target});
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(refused.out, QString());
        QVERIFY2(refused.err.startsWith(QStringLiteral("velorin-ports: %1 is %2, not a serial "
                                                       "device").arg(target, kind)),
                 qPrintable(refused.err));
        QVERIFY2(refused.err.contains(QLatin1String("--force")), qPrintable(refused.err));
        // The refused run must leave no file, so the mapping checked at the end can come from the
        // forced run alone.
        QVERIFY(!QFileInfo::exists(userFile()));

        const ProgramRun forced = ports({"set", "COM4", target, "--force"});
        QCOMPARE(forced.exitCode, 0);
        QVERIFY(read(userFile()).endsWith("\nCOM4 " + QFile::encodeName(target) + '\n'));
    }

    // A terminal is taken, and a path that is not there yet gets a note, not a refusal.
    void setTakesATerminalAndAPathToCome()
    {
        // The simulator must live for the whole test: its terminal has to be at this path when set
        // looks at it.
        DeviceSimulator device(path("com4").toStdString());
        ProgramRun run = ports({"set", "COM4", path("com4")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!run.out.contains(QLatin1String("note:")), qPrintable(run.out));
        run = ports({"set", "COM3", path("later")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("note: %1 is not there now; COM3 opens it once "
                                                 "it is").arg(path("later"))),
                 qPrintable(run.out));
    }

    // Two technicians (or two scripts) name two ports at the same moment, in one file or in one
    // shared file that each reaches through a link of their own: both names stay.
    void setsAtTheSameTimeKeepBothNames_data()
    {
        QTest::addColumn<bool>("throughLinks");
        QTest::newRow("one file") << false;
        QTest::newRow("two links to one file") << true;
    }
    void setsAtTheSameTimeKeepBothNames()
    {
        QFETCH(bool, throughLinks);
        // The file both commands end up changing: the user's own, or the one that both links lead
        // to.
        const QString shared = throughLinks ? path("share/ports") : userFile();
        // A copy, so the second user differs from the first in nothing but the setting folder
        // changed below.
        QProcessEnvironment otherUser = m_environment;
        if (throughLinks) {
            // The second technician's own setting folder, its ports file a link to the shared one.
            otherUser.insert(QStringLiteral("XDG_CONFIG_HOME"), path("other"));
            QVERIFY(QDir().mkpath(path("share")));
            for (const QString &link : {userFile(), path("other/elexs/ports")}) {
                QVERIFY(QDir().mkpath(QFileInfo(link).path()));
                QVERIFY(QFile::link(shared, link));
            }
        }
        // Whether the two runs overlap is a matter of timing, so one round proves little. Without
        // a lock both could read the old file, and the later write would drop the name the earlier
        // one added.
        for (int round = 0; round < 20; ++round) {
            // Each round starts without the file, so the race to make it is covered too. In the
            // row with links both of them lead nowhere at this point.
            QFile::remove(shared);
            // The round number in the path keeps a mapping from an earlier round from passing for
            // one of this round.
            const QString two = QStringLiteral("/dev/com2-%1").arg(round);
            const QString three = QStringLiteral("/dev/com3-%1").arg(round);
            // ports() waits for its command to end, so it could never run two at once. The
            // processes are therefore started here directly, one right after the other.
            QProcess first, second;
            first.setProcessEnvironment(m_environment);
            second.setProcessEnvironment(otherUser);
            first.start(sibling("velorin-ports"), {"set", "COM2", two});
            second.start(sibling("velorin-ports"), {"set", "COM3", three});
            for (QProcess *process : {&first, &second}) {
                QVERIFY(process->waitForFinished(20000));
                QCOMPARE(process->exitCode(), 0);
            }
            const QByteArray text = read(shared);
            QVERIFY2(text.contains("\nCOM2 " + two.toLatin1() + '\n')
                         && text.contains("\nCOM3 " + three.toLatin1() + '\n'),
                     qPrintable(QStringLiteral("round %1:\n%2").arg(round).arg(text)));
        }
    }

    // The listing tells an unreadable ports file in the library's words.
    void listingTellsAFolderInThePlaceOfTheFile()
    {
        // Makes a folder with the name of the ports file itself, not just the folders above it.
        QVERIFY(QDir().mkpath(userFile()));
        const ProgramRun run = ports({});
        // The listing still succeeds, because the other sources can be shown. The fault appears
        // beside the file's name and also on the error output.
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("  yours: %1 (cannot be read: it is not a regular "
                                                 "file)\n").arg(userFile())),
                 qPrintable(run.out));
        QVERIFY2(run.err.contains(QStringLiteral("ELEXS: cannot read the ports file %1: it is not "
                                                 "a regular file").arg(userFile())),
                 qPrintable(run.err));
    }

    void listingRefusesARelativeVariableAsTheLibraryDoes()
    {
        // The path lacks its leading slash. The listing still shows the value and its source, and
        // puts the refusal where the state of the device would stand.
        m_environment.insert(QStringLiteral("ELEXS_COM4"), QStringLiteral("ttyUSB0"));
        QCOMPARE(listingLine(ports({}).out, "COM4"),
                 QStringLiteral("  COM4   ttyUSB0  from ELEXS_COM4 in the environment  refused: "
                                "the device path must be absolute (start with /)"));
    }

    void helpPrintsTheUsage()
    {
        // Help that was asked for goes to the standard output with 0. The same usage after a
        // mistake goes to the error output with 2.
        const ProgramRun run = ports({"--help"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QLatin1String("usage: velorin-ports")), qPrintable(run.out));
        QVERIFY(run.out.contains(QLatin1String("set COM<n> PATH [--system]")));
        QCOMPARE(run.err, QString());
    }

    void versionIsTheProjects()
    {
        const ProgramRun run = ports({"--version"});
        QCOMPARE(run.exitCode, 0);
        // VELORIN_VERSION has to be a string literal given by the build, since it is joined with
        // its neighbours at compile time.
        QCOMPARE(run.out, QStringLiteral("velorin-ports " VELORIN_VERSION "\n"));
        QCOMPARE(run.err, QString());
    }

    void listingShowsEachNameWithItsPathAndSource()
    {
        DeviceSimulator device;
        const QString slave = QString::fromStdString(device.slavePath());
        writeFile(userFile(), "# mine\nCOM4 " + slave.toLocal8Bit() + "\nbroken line\n");
        // COM4 is in both files, with another path here. The listing must show the user's path, so
        // the user's file goes before the system's.
        writeFile(systemFile(), "COM12 " + path("nothing-here").toLocal8Bit() + "\nCOM4 /dev/lost\n");
        m_environment.insert(QStringLiteral("ELEXS_COM9"), QStringLiteral("/dev/null"));

        const ProgramRun run = ports({});
        QCOMPARE(run.exitCode, 0);
        // Names are padded to seven characters: COM4 is followed by three blanks and COM12 by two.
        // The comparison takes the whole line, so the padding counts.
        QCOMPARE(listingLine(run.out, "COM4"),
                 QStringLiteral("  COM4   %1  from %2:2  exists, free").arg(slave, userFile()));
        QCOMPARE(listingLine(run.out, "COM12"),
                 QStringLiteral("  COM12  %1  from %2:1  missing")
                     .arg(path("nothing-here"), systemFile()));
        QCOMPARE(listingLine(run.out, "COM9"),
                 QStringLiteral("  COM9   /dev/null  from ELEXS_COM9 in the environment  exists, "
                                "not a serial device"));
        // The line is checked up to the state and no further, because whether /dev/ttyS1 exists
        // depends on the machine.
        QVERIFY2(listingLine(run.out, "COM2").startsWith(QLatin1String("  COM2   /dev/ttyS1  the "
                                                                       "default  ")),
                 qPrintable(run.out));
        // COM1 to COM8 are listed even without a mapping; COM2 and COM4 were checked above. COM9
        // and COM12 appear because something names them, and COM10, which nothing names, must be
        // absent.
        for (const char *shown : {"COM1", "COM3", "COM5", "COM6", "COM7", "COM8"})
            QVERIFY2(!listingLine(run.out, shown).isEmpty(), shown);
        QVERIFY(listingLine(run.out, "COM10").isEmpty());
        // The broken line does not count as a mapping.
        QVERIFY2(run.out.contains(QStringLiteral("  yours: %1 (1 mapping)").arg(userFile())),
                 qPrintable(run.out));
        QVERIFY(run.out.startsWith(QLatin1String("Serial devices:\n")));
        // The broken line is told as the library tells it.
        QCOMPARE(run.err.trimmed(),
                 QStringLiteral("ELEXS: %1:3: not a port mapping; expected COM<n> and a device "
                                "path, e.g. COM4 /dev/ttyUSB0; this line is ignored")
                     .arg(userFile()));
    }

    // The echo setting of a name, as a technician goes about it: set with --echo, seen in the
    // listing (also when the variable sets it), set again without it (which says what went),
    // taken out with the name.
    void theEchoWordIsSetListedAndTakenOut()
    {
        DeviceSimulator device;
        const QString slave = QString::fromStdString(device.slavePath());
        const QString shown = QStringLiteral("  COM4   %1  from %2:3  exists, free").arg(slave, userFile());

        ProgramRun run = ports({"set", "COM4", slave, "--echo"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("COM4 -> %1 (its adapter echoes what is sent: the echo is taken off the "
                                         "line), in %2\n").arg(slave, userFile()));
        QVERIFY(read(userFile()).endsWith("\nCOM4 " + slave.toLocal8Bit() + " echo\n"));
        QCOMPARE(listingLine(ports({}).out, "COM4"), shown + QStringLiteral("  echo taken off the line"));
        // The variable goes before the file: 0 turns the echo setting off although the word is
        // still in the line.
        m_environment.insert(QStringLiteral("ELEXS_COM4_ECHO"), QStringLiteral("0"));
        QCOMPARE(listingLine(ports({}).out, "COM4"), shown);
        // Any value but 1 or 0 would leave the setting in doubt, so this one makes the port
        // refused instead of falling back on the word in the file.
        m_environment.insert(QStringLiteral("ELEXS_COM4_ECHO"), QStringLiteral("on"));
        QCOMPARE(listingLine(ports({}).out, "COM4"),
                 QStringLiteral("  COM4   %1  from %2:3  refused: ELEXS_COM4_ECHO is neither 1 nor 0").arg(slave, userFile()));
        m_environment.remove(QStringLiteral("ELEXS_COM4_ECHO"));

        run = ports({"set", "COM4", slave});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QLatin1String("note: the word echo of COM4's old line is gone; give --echo to keep it")),
                 qPrintable(run.out));
        QCOMPARE(listingLine(ports({}).out, "COM4"), shown);
        // The file has no echo word now, so the setting comes from the variable alone, and the
        // listing names it as the source.
        m_environment.insert(QStringLiteral("ELEXS_COM4_ECHO"), QStringLiteral("1"));
        QCOMPARE(listingLine(ports({}).out, "COM4"), shown + QStringLiteral("  echo taken off the line (ELEXS_COM4_ECHO=1)"));
        // While the variable is set, the word in the file has no effect, so set says so even when
        // it writes no word.
        run = ports({"set", "COM4", slave});
        QVERIFY2(run.out.contains(QLatin1String("note: ELEXS_COM4_ECHO is set here (to 1) and goes before the word echo")),
                 qPrintable(run.out));
        m_environment.remove(QStringLiteral("ELEXS_COM4_ECHO"));

        QCOMPARE(ports({"set", "COM4", slave, "--echo"}).exitCode, 0);
        QCOMPARE(ports({"unset", "COM4"}).exitCode, 0);
        QVERIFY(!read(userFile()).contains("COM4"));
        // With the mapping gone the name falls back to its default path and does not vanish from
        // the listing.
        QVERIFY(listingLine(ports({}).out, "COM4").contains(QLatin1String("the default")));
    }

    // The lock the library takes is seen for every program; an open port for one's own.
    void listingShowsWhoHoldsThePort_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("open and locked") << true;
        QTest::newRow("open only") << false;
    }
    void listingShowsWhoHoldsThePort()
    {
        QFETCH(bool, locked);
        DeviceSimulator device;
        const QByteArray slave = device.slavePath().c_str();
        writeFile(userFile(), "COM4 " + slave + '\n');
        // O_NOCTTY keeps the device from becoming the controlling terminal of the test. O_CLOEXEC
        // keeps velorin-ports from inheriting the descriptor, which would make it a second holder
        // of the port it reports on.
        m_lockHolder = ::open(slave.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(m_lockHolder >= 0);
        // LOCK_NB makes a lock held elsewhere fail the test at once instead of hanging it.
        if (locked)
            QCOMPARE(::flock(m_lockHolder, LOCK_EX | LOCK_NB), 0);

        const QString line = listingLine(ports({}).out, "COM4");
        // Linux keeps at most 15 characters of a process name, so a longer name of this test
        // binary is shown cut.
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
        // The holder is this test process itself, so its own pid is expected. The two rows differ
        // in nothing but the ", locked" at the end.
        QVERIFY2(line.endsWith(QStringLiteral("exists, held by %1 (pid %2%3)")
                                   .arg(self)
                                   .arg(::getpid())
                                   .arg(locked ? QStringLiteral(", locked") : QString())),
                 qPrintable(line));
    }

    // A technician's whole errand: name the port once, start the program with nothing set.
    void theProgramOpensTheNameThatWasSet()
    {
        DeviceSimulator device(path("velorin-com4").toStdString());
        QCOMPARE(ports({"set", "COM4", path("velorin-com4")}).exitCode, 0);

        const QString trace = path("trace");
        QProcessEnvironment environment = m_environment;
        // The program must find the name through the user's file alone, so the test variable for
        // the system folder is taken away as well.
        environment.remove(QStringLiteral("ELEXS_SYSTEM_DIR_FOR_TESTS"));
        // The offscreen platform lets the program run on a machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The trace is the test's view into the program: the line it waits for tells that the port
        // was opened.
        environment.insert(QStringLiteral("ELEXS_TRACE"), trace);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(sibling("velorin"), QStringList());
        QVERIFY(program.waitForStarted(10000));

        QElapsedTimer clock;
        clock.start();
        bool opened = false;
        // Ends when the port is open, after 20 seconds, or as soon as the program is gone, so an
        // early exit is not waited out.
        while (!opened && clock.elapsed() < 20000 && program.state() == QProcess::Running) {
            QTest::qWait(50);
            // The trace may not exist yet, so a missing file gives no warning here. The line end
            // in the text keeps a half-written line from matching.
            opened = read(trace, false).contains(" OPENCOM COM4:38400,N,8,2 -> 1\n");
        }
        QVERIFY2(opened, read(trace, false).constData());

        // While the program holds it, the listing says so, and where the name came from.
        const QString line = listingLine(ports({}).out, "COM4");
        // The path that was set is shown first and the terminal behind it in brackets. The program
        // must still be running at this point, or there would be no holder to show.
        QVERIFY2(line.startsWith(QStringLiteral("  COM4   %1  from %2:3  exists (%3), held by "
                                                "velorin (pid %4, locked)")
                                     .arg(path("velorin-com4"), userFile(),
                                          QString::fromStdString(device.slavePath()))
                                     .arg(program.processId())),
                 qPrintable(line));
        // The program would run on by itself, so it is ended by force and then waited for, so that
        // the process object is not destroyed while it runs. After a failed check above, the
        // destructor of QProcess does the same.
        program.kill();
        program.waitForFinished(10000);
    }

private:
    QString path(const QString &name) const { return m_folder->filePath(name); }
    // Must agree with the HOME set in init. Asking for the path makes neither the file nor its
    // folders, so it also serves in checks that nothing was written.
    QString userFile() const { return path(QStringLiteral("home/.config/elexs/ports")); }
    QString systemFile() const { return path(QStringLiteral("etc/elexs/ports")); }

    // childSetup, when given, runs in the child before velorin-ports starts (a resource limit).
    ProgramRun ports(const QStringList &arguments, const std::function<void()> &childSetup = {})
    {
        // Runs the command with the environment as it is at the moment of the call, so a test can
        // change a variable between two calls and compare the results.
        return runProgram(sibling("velorin-ports"), arguments, childSetup);
    }

    ProgramRun runProgram(const QString &program, const QStringList &arguments,
                          const std::function<void()> &childSetup = {})
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        // The modifier runs in the child after the fork and before the program is started, so what
        // it sets holds for that child and not for the test.
        if (childSetup)
            process.setChildProcessModifier(childSetup);
        return runToEnd(process, program, arguments, 20000);
    }

    // A missing file and an empty one both give an empty result, so a test that has to tell them
    // apart asks QFile or QFileInfo as well.
    static QByteArray read(const QString &file, bool mustExist = true)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            // The warning explains a comparison that is about to fail. A caller that polls for a
            // file still to come passes false.
            if (mustExist)
                qWarning("cannot read %s", qPrintable(file));
            return {};
        }
        return in.readAll();
    }

    // Held by pointer, so init can give each test a new folder and cleanup can remove it while the
    // test object lives on.
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcessEnvironment m_environment;
    // -1 means that no descriptor is held. The test that opens a port stores it here and leaves
    // closing it to cleanup.
    int m_lockHolder = -1;
};

// Makes a QCoreApplication without a GUI, so the test needs no display and applicationDirPath
// still works.
QTEST_GUILESS_MAIN(TestPortsCommand)
#include "test_ports_command.moc"
