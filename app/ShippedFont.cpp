/*
 * Registers a font file from the fonts folder beside the program with Qt, unless the system
 * already has the family.
 */
#include "ShippedFont.h"

#include "StandardError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>

bool addShippedFaceIfMissing(const QString &family, const QString &fileName)
{
    if (QFontDatabase::hasFamily(family))
        return true;
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts/") + fileName);
    if (!QFile::exists(path))
        return false;
    if (QFontDatabase::addApplicationFont(path) < 0) {
        tellOnStandardError(QStringLiteral("Velorin: the font %1 could not be read; the window "
                                           "falls back to the system's face.").arg(path));
        return false;
    }
    // A file that loads may still carry a different family name, so the family is looked up again.
    return QFontDatabase::hasFamily(family);
}
