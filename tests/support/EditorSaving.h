#pragma once

// A setting file's text as the editors technicians use save it: Notepad's UTF-8 with a byte
// order mark, Windows PowerShell 5's UTF-16LE with one and CR LF (echo ... > file, Out-File),
// other tools' UTF-16BE, CR LF alone, and what no reader can take for sure (UTF-16 without a
// mark, an ANSI code page). One table for the tests that have the real readers open what such a
// file names.

#include <QByteArray>
#include <QString>
#include <QTest>

enum class Saving { Utf8, Utf8Bom, Utf16LeBomCrLf, Utf16BeBom, CrLf, Utf16LeUnmarked, Ansi };

inline QByteArray withCrLf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

inline QByteArray asUtf16(const QByteArray &utf8, bool bigEndian, bool mark)
{
    QByteArray out = mark ? QByteArray(bigEndian ? "\xfe\xff" : "\xff\xfe") : QByteArray();
    for (const QChar letter : QString::fromUtf8(utf8)) {
        const char high = char(letter.unicode() >> 8), low = char(letter.unicode() & 0xff);
        out.append(bigEndian ? high : low);
        out.append(bigEndian ? low : high);
    }
    return out;
}

// text (UTF-8, LF) as that editor writes it; Ansi as Windows-1252 (Latin-1 for these letters).
inline QByteArray savedAs(Saving saving, const QByteArray &text)
{
    switch (saving) {
    case Saving::Utf8: return text;
    case Saving::Utf8Bom: return "\xef\xbb\xbf" + text;
    case Saving::Utf16LeBomCrLf: return asUtf16(withCrLf(text), false, true);
    case Saving::Utf16BeBom: return asUtf16(text, true, true);
    case Saving::CrLf: return withCrLf(text);
    case Saving::Utf16LeUnmarked: return asUtf16(text, false, false);
    case Saving::Ansi: return QString::fromUtf8(text).toLatin1();
    }
    return text;
}

// The columns "saving" and "refusal" (empty where the file is read, else what its refusal
// says), and one row for each way, named by prefix and the way.
inline void addSavingRows(const char *prefix = "")
{
    QTest::addColumn<Saving>("saving");
    QTest::addColumn<QString>("refusal");
    const auto row = [&](const char *name, Saving saving, const char *refusal) {
        QTest::newRow(qPrintable(QString::fromLatin1(prefix) + QLatin1String(name))) << saving << QString::fromLatin1(refusal);
    };
    row("UTF-8", Saving::Utf8, "");
    row("UTF-8 with a BOM (Notepad)", Saving::Utf8Bom, "");
    row("UTF-16LE with a BOM, CR LF (PowerShell 5)", Saving::Utf16LeBomCrLf, "");
    row("UTF-16BE with a BOM", Saving::Utf16BeBom, "");
    row("CR LF", Saving::CrLf, "");
    row("UTF-16LE without a BOM", Saving::Utf16LeUnmarked, "it is UTF-16 text without a byte order mark: save it as UTF-8 (");
    row("ANSI", Saving::Ansi, "it is not UTF-8 text: save it as UTF-8 (");
}

Q_DECLARE_METATYPE(Saving)
