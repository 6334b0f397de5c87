// The program's side of the serial-link library on Windows: ELEXS.dll is loaded from the
// program's folder and from nowhere else. Windows' own search for a DLL named without a path
// takes in the current folder and PATH, where anyone may have put a file of that name; a folder
// with no ELEXS.dll must leave the program without a library, whatever lies there.
#include "ElexsLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

namespace {

// Standard error sent to a file while it lives, as the library's writer finds it through the
// process's standard handle.
class CapturedStandardError {
public:
    CapturedStandardError()
    {
        m_path = QDir::toNativeSeparators(m_folder.filePath(QStringLiteral("stderr.txt")));
        m_file = CreateFileW(reinterpret_cast<const wchar_t *>(m_path.utf16()), GENERIC_WRITE,
                             FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        m_saved = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_ERROR_HANDLE, m_file);
    }
    ~CapturedStandardError() { restore(); }
    CapturedStandardError(const CapturedStandardError &) = delete;
    CapturedStandardError &operator=(const CapturedStandardError &) = delete;

    QString text()
    {
        restore();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    void restore()
    {
        if (m_file == INVALID_HANDLE_VALUE)
            return;
        SetStdHandle(STD_ERROR_HANDLE, m_saved);
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }

    QTemporaryDir m_folder;
    QString m_path;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_saved = nullptr;
};

QString besideTheProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ELEXS.dll"));
}

} // namespace

class DllSearchTest : public QObject {
    Q_OBJECT

    // Once a DLL named ELEXS.dll is loaded, Windows hands it to every later load by that name,
    // so the case that must find nothing runs before the one that loads it.
private slots:
    void neverLoadsFromTheCurrentFolderOrPath();
    void loadsTheLibraryBesideTheProgram();
};

void DllSearchTest::neverLoadsFromTheCurrentFolderOrPath()
{
    QVERIFY2(QFile::exists(besideTheProgram()), "the test runs beside the Windows build's ELEXS.dll");
    QTemporaryDir empty;
    QTemporaryDir current;
    QTemporaryDir onPath;
    QVERIFY(QFile::copy(besideTheProgram(), current.filePath(QStringLiteral("ELEXS.dll"))));
    QVERIFY(QFile::copy(besideTheProgram(), onPath.filePath(QStringLiteral("ELEXS.dll"))));
    const QString previousFolder = QDir::currentPath();
    const QByteArray previousPath = qgetenv("PATH");
    QDir::setCurrent(current.path());
    qputenv("PATH", QDir::toNativeSeparators(onPath.path()).toLocal8Bit() + ';' + previousPath);

    CapturedStandardError stderrText;
    ElexsLibrary link({empty.path()});
    const int16_t status = link.openCom("COM4:38400,N,8,2");
    const QString told = stderrText.text();
    QDir::setCurrent(previousFolder);
    qputenv("PATH", previousPath);

    QCOMPARE(status, int16_t(0));
    QVERIFY2(link.loadedFile().isEmpty(), qPrintable(link.loadedFile()));
    QVERIFY2(!GetModuleHandleW(L"ELEXS.dll"), "an ELEXS.dll was loaded from the current folder or PATH");
    QCOMPARE(told.count(QLatin1Char('\n')), 1);
    QVERIFY2(told.contains(QLatin1String("could not be loaded")) &&
                 told.contains(QDir::toNativeSeparators(empty.path()) + QLatin1String("\\ELEXS.dll")) &&
                 told.contains(QLatin1String(" only")),
             qPrintable(told));
}

void DllSearchTest::loadsTheLibraryBesideTheProgram()
{
    ElexsLibrary link;
    QCOMPARE(link.openCom("COM9:nonsense"), int16_t(0));  // loads the library, opens nothing
    QCOMPARE(QDir::fromNativeSeparators(link.loadedFile()), besideTheProgram());
    QVERIFY(GetModuleHandleW(L"ELEXS.dll"));
}

QTEST_GUILESS_MAIN(DllSearchTest)
#include "test_dll_search.moc"
