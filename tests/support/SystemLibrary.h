#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// The libELEXS.so on the system's library path, where the program looks after its own folders,
// in the given environment; empty when there is none (or the lookup beside the test cannot run:
// then the test goes ahead as if there were none). A test that shows what happens without a
// library cannot run where one is installed there (as after installing a build by hand): the
// program rightly takes that one. Asked of a program beside the test, so that this process never
// loads a library by that name.
inline QString elexsOnTheSystemPath(
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess lookup;
    lookup.setProcessEnvironment(environment);
    lookup.start(QCoreApplication::applicationDirPath() + QStringLiteral("/elexs_on_system_path"),
                 QStringList());
    if (!lookup.waitForFinished(10000) || lookup.exitStatus() != QProcess::NormalExit)
        return {};
    return QString::fromLocal8Bit(lookup.readAllStandardOutput().trimmed());
}

// Why a case that needs no library anywhere cannot run here.
inline QString installedLibraryNote(const QString &file)
{
    return QStringLiteral("%1 is on the system loader's search path (its library folders or "
                          "LD_LIBRARY_PATH), so the program finds a serial-link library there; this "
                          "case needs a machine without one: remove that file or the package that "
                          "installed it, or leave it off LD_LIBRARY_PATH")
        .arg(file);
}
