// The batched reader on a system that refuses it threads: whichever start fails, the reading
// goes on with the threads that did start and gives every line, or the reader says it cannot
// read (ReadingThreadsNotStarted); never the end of the program, never a thread left running.
// A refusal cannot be asked of the system for one start and not the next, so the test's own
// pthread_create stands in front of the C library's and fails the starts it is told to.
#include "LineLog.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <fstream>
#include <pthread.h>

using namespace linelog;

namespace {

// Starts counted from 1 once armed; those in [g_failFrom, g_failUntil) fail.
std::atomic<bool> g_armed{false};
std::atomic<int> g_starts{0};
std::atomic<int> g_failFrom{0};
std::atomic<int> g_failUntil{0};

void arm(int failFrom, int failUntil)
{
    g_starts = 0;
    g_failFrom = failFrom;
    g_failUntil = failUntil;
    g_armed = true;
}

int threadsOfThisProcess()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*run)(void *), void *argument)
{
    using Start = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const Start real = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "pthread_create"));
    if (g_armed) {
        const int start = ++g_starts;
        if (start >= g_failFrom && start < g_failUntil)
            return EAGAIN;
    }
    return real(thread, attributes, run, argument);
}

class TestLinelogThreads : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::vector<std::string> m_files;
    std::vector<std::string> m_lines; // as LineReader reads them
    int m_startsOfAReader = 0;

    std::vector<std::string> readAll(BatchedLineReader &reader)
    {
        std::vector<std::string> seen;
        SourcedLine line;
        while (reader.next(&line))
            seen.push_back(std::to_string(line.lineNumber) + " " + std::to_string(line.line.micros) + " "
                           + wordName(line.line.word) + " " + line.line.argument);
        return seen;
    }

private slots:
    void initTestCase()
    {
        // Some batches' worth, so that every parser has its share.
        const std::string path = m_dir.filePath(QStringLiteral("long.log")).toStdString();
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 200000; ++i)
            out << i / 1000 << '.' << (100000 + i % 1000) << " SENDBYTE " << i % 256 << '\n';
        out.close();
        m_files = {path};
        LineReader plain(m_files, nullptr);
        SourcedLine line;
        while (plain.next(&line))
            m_lines.push_back(std::to_string(line.lineNumber) + " " + std::to_string(line.line.micros) + " "
                              + wordName(line.line.word) + " " + line.line.argument);
        arm(0, 0);
        {
            BatchedLineReader reader(m_files, nullptr);
            m_startsOfAReader = g_starts;
            QVERIFY(readAll(reader) == m_lines);
        }
        g_armed = false;
        QVERIFY(m_startsOfAReader >= 2);
    }

    void refusedStartReadsOnOrSaysSo_data()
    {
        QTest::addColumn<int>("failFrom");
        QTest::addColumn<int>("failUntil");
        for (int start = 1; start <= m_startsOfAReader; ++start) {
            QTest::addRow("start %d of %d refused", start, m_startsOfAReader) << start << start + 1;
            QTest::addRow("start %d of %d and all after refused", start, m_startsOfAReader) << start << 1000;
        }
    }
    void refusedStartReadsOnOrSaysSo()
    {
        QFETCH(int, failFrom);
        QFETCH(int, failUntil);
        const int threadsBefore = threadsOfThisProcess();
        bool refused = false;
        arm(failFrom, failUntil);
        try {
            BatchedLineReader reader(m_files, nullptr);
            g_armed = false;
            const std::vector<std::string> seen = readAll(reader);
            QCOMPARE(seen.size(), m_lines.size());
            QVERIFY(seen == m_lines);
            QCOMPARE(reader.goodLines(), std::uint64_t(m_lines.size()));
        } catch (const ReadingThreadsNotStarted &e) {
            refused = true;
            QVERIFY2(QByteArray(e.what()).startsWith("cannot start a thread to read the logs: "), e.what());
        }
        g_armed = false;
        // Every start refused leaves nothing to read with.
        if (failFrom == 1 && failUntil > m_startsOfAReader)
            QVERIFY(refused);
        QTRY_COMPARE(threadsOfThisProcess(), threadsBefore);
    }
};

QTEST_GUILESS_MAIN(TestLinelogThreads)
#include "test_linelog_threads.moc"
