// velorin-log record [on|off] [--system]: switches the record on or off in the user's setting
// file or the system's, or says how it stands. The files are edited line by line with the
// library's own parser, so that every other line and comment stays as it was, and written
// whole through a temporary file, so that the library never reads half of one and a full disk
// leaves the old one as it was. Whether the record can be kept in its folder is checked by the
// library's own routine, before the program is ever started, and so is whether its file system
// has room for it.
#include "Commands.h"
#include "Line.h"
#include "RecordLocation.h"
#include "RecordRoom.h"
#include "RecordSystem.h"

#include "files.h"
#include "record_folder.h"
#include "record_setting.h"
#include "setting_file.h"
#include "setting_text.h"
#include "settings.h"
#include "system_words.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

const char kUsage[] = "Usage: velorin-log record [on|off] [--system]\n";

void say(const QString &text)
{
    std::fputs(toSystemText(text).constData(), stdout);
    std::fputc('\n', stdout);
}

void complain(const QString &text)
{
    std::fputs(toSystemText("velorin-log: " + text).constData(), stderr);
    std::fputc('\n', stderr);
}

QString userSettingFile()
{
    char path[ELEXS_PATH_CAPACITY];
    elexs_user_record_file(path, sizeof path);
    return fromSystemText(path);
}

QString systemSettingFile()
{
    char path[ELEXS_PATH_CAPACITY];
    elexs_system_record_file(path, sizeof path);
    return fromSystemText(path);
}

QString bytesInWords(quint64 bytes)
{
    const char *units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    if (unit == 0)
        return QStringLiteral("%1 bytes").arg(bytes);
    return QStringLiteral("%1 %2").arg(value, 0, 'f', value < 10 && value != int(value) ? 1 : 0).arg(
        QLatin1String(units[unit]));
}

// As the CLOCK lines write it: 2026-12-19T10:32:00.123+01:00.
QString localTime(const QDateTime &when)
{
    return QString::fromStdString(
        linelog::formatWallClock(linelog::WallClock{when.toMSecsSinceEpoch(), when.offsetFromUtc() / 60}));
}

// When a record file begins: its first line's clock, else the file's own time.
QString fileBegins(const std::string &file)
{
    QFile in(QString::fromStdString(file));
    linelog::Line first;
    if (in.open(QIODevice::ReadOnly)
        && linelog::parseLine(in.readLine(256).trimmed().toStdString(), &first, nullptr)
        && first.word == linelog::Word::Clock)
        return QString::fromStdString(linelog::formatWallClock(first.clock));
    return localTime(QFileInfo(QString::fromStdString(file)).lastModified());
}

// When a record file ends: its last line's time, by the last CLOCK line before it, read from
// the end back; else the file's own time. A write the disk refused still sets the file's time, so
// on a full disk only the lines tell when the record stopped. The library writes a CLOCK line at
// least once a minute: a file's last few megabytes without one are no record of its making.
QString fileEnds(const std::string &file)
{
    QFile in(QString::fromStdString(file));
    const QString written = localTime(QFileInfo(in).lastModified());
    if (!in.open(QIODevice::ReadOnly))
        return written;
    constexpr qint64 kChunk = 64 * 1024;
    constexpr qint64 kFarthest = 16 * 1024 * 1024;
    constexpr qsizetype kLongestLine = 4096;  // the library's lines are some 600 bytes at most
    std::optional<std::int64_t> lastMicros;
    QByteArray carry;  // the end of a line whose beginning is in the chunk before
    for (qint64 end = in.size(); end > 0 && in.size() - end < kFarthest;) {
        const qint64 from = std::max<qint64>(0, end - kChunk);
        if (!in.seek(from))
            return written;
        const QByteArray piece = in.read(end - from) + carry;
        end = from;
        // The first line may begin in the chunk before this one; one longer than any of the
        // log's is let go, and the rest of it then ends the chunk before without a line end.
        const qsizetype first = from > 0 ? piece.indexOf('\n') + 1 : 0;
        carry = from > 0 ? piece.left(first > 0 ? first : piece.size()) : QByteArray();
        if (carry.size() > kLongestLine)
            carry.clear();
        if (from > 0 && first == 0)
            continue;
        // The lines that end in a line end, the last first: what follows the last one is no
        // whole line (the file's end cut short, or the beginning of a line let go).
        for (qsizetype stop = piece.lastIndexOf('\n'); stop >= first;) {
            const qsizetype begin = stop > 0 ? std::max(first, piece.lastIndexOf('\n', stop - 1) + 1) : 0;
            linelog::Line line;
            if (linelog::parseLine(std::string_view(piece.constData() + begin, size_t(stop - begin)), &line, nullptr)) {
                if (!lastMicros)
                    lastMicros = line.micros;
                if (line.word == linelog::Word::Clock) {
                    const std::int64_t since = *lastMicros - line.micros;
                    return QString::fromStdString(linelog::formatWallClock(
                        linelog::WallClock{line.clock.utcMillis + since / 1000, line.clock.offsetMinutes}));
                }
            }
            stop = begin - 1;
        }
    }
    return written;
}

// Whether a setting file's line holds the key "record", good or bad.
bool isRecordLine(const QByteArray &line)
{
    elexs_record_line parsed{};
    elexs_record_parse_line(line.constData(), size_t(line.size()), &parsed);
    return parsed.key_length == 6 && std::memcmp(line.constData() + parsed.key, "record", 6) == 0;
}

// text with its first record line set to value ("on", "off") and any later one dropped; with
// value empty, every record line dropped. Comments, other lines and line ends stay.
QByteArray withRecordLine(const QByteArray &text, const QByteArray &value)
{
    QByteArrayList lines = text.split('\n');
    const bool endsInNewline = text.isEmpty() || text.endsWith('\n');
    if (endsInNewline)
        lines.removeLast();
    QByteArrayList kept;
    bool set = value.isEmpty();
    for (const QByteArray &line : lines) {
        if (!isRecordLine(line)) {
            kept.append(line);
            continue;
        }
        if (set)
            continue;
        elexs_record_line parsed{};
        elexs_record_parse_line(line.constData(), size_t(line.size()), &parsed);
        const bool carriageReturn = line.endsWith('\r');
        QByteArray replaced = "record " + value;
        if (parsed.comment < parsed.length) {
            QByteArray comment = line.mid(qsizetype(parsed.comment));
            if (carriageReturn)
                comment.chop(1);
            replaced += "  " + comment;
        }
        if (carriageReturn)
            replaced += '\r';
        kept.append(replaced);
        set = true;
    }
    if (!set)
        kept.append("record " + value);
    QByteArray result = kept.join('\n');
    if (!kept.isEmpty())
        result += '\n';
    return result;
}

QString errorText(int error)
{
    return fromSystemText(std::strerror(error));
}

// With shown, the room left is said on standard output (and, below the limit, how long Auto
// polling takes to fill it); with warned, room for a few minutes of record at most is told on
// standard error, since the library would soon lose record lines there.
void tellRoom(const QString &folder, quint64 limit, bool shown, bool warned)
{
    quint64 room = 0;
    if (const int failure = recordRoom(folder, &room); failure != 0) {
        if (shown)
            say(QStringLiteral("How much room its file system has left cannot be told: %1.").arg(errorText(failure)));
        return;
    }
    // Beyond the limit, room is no time for the record: the bound keeps it there.
    if (shown && room >= limit)
        say(QStringLiteral("Its file system has %1 free.").arg(bytesInWords(room)));
    else if (shown)
        say(QStringLiteral("Its file system has %1 free: %2 of Auto polling.")
                .arg(bytesInWords(room), pollingTimeInWords(room)));
    if (warned && recordRoomIsShort(room))
        complain(QStringLiteral("the file system of %1 has only %2 free, less than %3 minutes of Auto polling: the "
                                "record loses lines once it fills; make room there, or name another folder with "
                                "a folder line in %4")
                     .arg(folder, bytesInWords(room))
                     .arg(kRecordFewMinutes)
                     .arg(userSettingFile()));
}

// Rewrites file as a whole by the library's own writer (files.h), as velorin-ports writes the
// ports files: a full disk, a size limit or a crash leaves the old file, every byte of it; a
// setting file that is a link is written where the link points, and stays a link. The file keeps
// its mode (and, written as root, its owner). Gives why it could not, or "".
QString rewrite(const QString &file, const QByteArray &content)
{
    const QString folder = QFileInfo(file).path();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make the folder %1").arg(folder);
    const int failure = elexs_replace_file(toSystemText(file).constData(), content.constData(),
                                           size_t(content.size()), 0644);
    return failure == 0 ? QString() : errorText(failure);
}

// Why the library cannot keep the record in folder, by the library's own check; "" when it can.
QString folderRefusal(const char *folder)
{
    char why[256];
    const elexs_folder opened = elexs_record_open_folder(folder, why, sizeof why);
    if (opened == ELEXS_NO_FOLDER)
        return fromSystemText(why);
    elexs_folder_close(opened);
    return {};
}

void tellFolderRefused(const QString &folder, const QString &why)
{
    complain(QStringLiteral("the record cannot be kept in %1: %2; nothing is recorded until that is "
                            "mended, or a folder line in %3 names another folder")
                 .arg(folder, why, userSettingFile()));
}

// What the last program that recorded said it could not do, from the file the library leaves
// for a program started from the menu (see elexs_record_problem_file).
void tellLastProblem()
{
    char file[ELEXS_PATH_CAPACITY];
    elexs_record_problem_file(file, sizeof file);
    char *text = nullptr;
    size_t size = 0;
    if (file[0] == '\0' || elexs_read_setting_text(file, &text, &size) != 0)
        return;
    QByteArray told(text, qsizetype(size));
    std::free(text);
    told = told.left(told.indexOf('\n')).trimmed();
    // Any editor may have touched the file: no byte of it drives the terminal.
    QByteArray shown;
    for (const char c : told) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7f ? QByteArray("\\x") + QByteArray::number(byte, 16).rightJustified(2, '0')
                                             : QByteArray(1, c);
    }
    told = shown;
    const qsizetype blank = told.indexOf(' ');
    if (blank <= 0)
        return;
    say(QStringLiteral("The program said at %1: %2 (%3; it goes once the record works again).")
            .arg(fromSystemText(told.left(blank)), fromSystemText(told.mid(blank + 1)),
                 fromSystemText(file)));
}

QString settingOrigin(const elexs_record_config &config)
{
    return QStringLiteral("%1:%2").arg(fromSystemText(config.setting_file)).arg(config.setting_line);
}

void tellTraceWins()
{
    const char *trace = std::getenv("ELEXS_TRACE");
    if (trace != nullptr && *trace != '\0')
        say(QStringLiteral("ELEXS_TRACE is set here (%1): a program started with it writes its line "
                           "log there instead, in one file with no bound, and records nothing.")
                .arg(fromSystemText(trace)));
}

int showStatus()
{
    elexs_record_config config;
    elexs_read_record_config(&config);
    const QString folder = fromSystemText(config.folder);
    if (config.origin == ELEXS_RECORD_FROM_NOTHING)
        say(QStringLiteral("The record is off: no setting switches it on (%1, %2).")
                .arg(userSettingFile(), systemSettingFile()));
    else
        say(QStringLiteral("The record is %1, from %2%3.")
                .arg(config.on ? QStringLiteral("on") : QStringLiteral("off"), settingOrigin(config),
                     config.origin == ELEXS_RECORD_FROM_SYSTEM ? QStringLiteral(" (the system's setting)")
                                                               : QStringLiteral(" (this user's setting)")));
    if (folder.isEmpty()) {
        say(QStringLiteral("No folder can be named for it: %1.").arg(QLatin1String(ELEXS_NO_RECORD_FOLDER)));
        tellTraceWins();
        return 0;
    }
    if (config.on) {
        if (const QString why = folderRefusal(config.folder); !why.isEmpty()) {
            tellFolderRefused(folder, why);
            tellTraceWins();
            return 1;
        }
    }
    // As the bound counts against the limit: this user's files, by what they take on disk.
    const RecordHoldings holdings = recordHoldings();
    const std::vector<std::string> &files = holdings.files;
    say(QStringLiteral("It is kept in %1, at most %2.").arg(folder, bytesInWords(config.limit)));
    tellRoom(folder, config.limit, true, bool(config.on));
    // A part is begun with a line at once: one that holds nothing was begun while no line could
    // be written, and spans no time.
    std::vector<std::string> holding;
    for (const std::string &file : files) {
        if (QFileInfo(QString::fromStdString(file)).size() > 0)
            holding.push_back(file);
    }
    const std::size_t empty = files.size() - holding.size();
    const auto emptyParts = [](std::size_t count) {
        return QStringLiteral("begun while the disk was full (or at a file size limit); the lines meant for %1 were lost")
            .arg(count == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    };
    if (files.empty()) {
        say(QStringLiteral("It holds nothing yet."));
    } else if (holding.empty()) {
        say(QStringLiteral("It holds no line: %1 empty file%2, %3.")
                .arg(files.size())
                .arg(files.size() == 1 ? QString() : QStringLiteral("s"), emptyParts(files.size())));
    } else {
        say(QStringLiteral("It holds %1 in %2 file%3, from %4 to %5.")
                .arg(bytesInWords(holdings.bytes))
                .arg(files.size())
                .arg(files.size() == 1 ? QString() : QStringLiteral("s"))
                .arg(fileBegins(holding.front()), fileEnds(holding.back())));
        if (empty > 0)
            say(QStringLiteral("%1 of them %2 empty, %3.")
                    .arg(empty)
                    .arg(empty == 1 ? QStringLiteral("is") : QStringLiteral("are"), emptyParts(empty)));
    }
    if (config.on)
        tellLastProblem();
    tellTraceWins();
    return 0;
}

QString onOrOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// Why this user may not change the machine's setting file, before it is tried; empty when it
// may be tried.
QString systemSettingRefusal(const QString &file, bool on)
{
    if (maySystemSettingBeChanged())
        return {};
    return QStringLiteral(ELEXS_SYSTEM_SETTING_REFUSAL).arg(file, onOrOff(on));
}

// Added to the failure to write the machine's setting file: how it is done, where the refusal
// before it has not told it.
QString systemSettingWriteAdvice(bool on)
{
    const QString advice = QStringLiteral(ELEXS_SYSTEM_SETTING_WRITE_ADVICE);
    return advice.isEmpty() ? advice : advice.arg(onOrOff(on));
}

int switchRecord(bool on, bool system)
{
    const QString file = system ? systemSettingFile() : userSettingFile();
    if (file.isEmpty()) {
        complain(QStringLiteral("no folder for the user's setting: %1").arg(QLatin1String(ELEXS_NO_USER_SETTING_FOLDER)));
        return 1;
    }
    if (system) {
        if (const QString refused = systemSettingRefusal(file, on); !refused.isEmpty()) {
            complain(refused);
            return 1;
        }
    }

    // Read as the library reads it, so that a file Notepad or PowerShell wrote is edited, and
    // written back, in its own encoding.
    QByteArray text;
    int encoding = ELEXS_SETTING_UTF8;
    const std::string path = toSystemText(file).toStdString();
    char *read = nullptr;
    size_t size = 0;
    const int failure = elexs_read_setting_file(path.c_str(), &read, &size, &encoding);
    const bool exists = failure != ENOENT;
    if (failure != 0 && exists) {
        complain(QStringLiteral("cannot read %1: %2; it is left as it was")
                     .arg(file, fromSystemText(elexs_setting_read_failure_text(failure))));
        return 1;
    }
    text = QByteArray(read, qsizetype(size));
    std::free(read);
    if (system && !on && !exists) {
        say(QStringLiteral("The system's setting has no record line (%1): nothing to remove.").arg(file));
    } else {
        const QByteArray changed = withRecordLine(text, system && !on ? QByteArray() : QByteArray(on ? "on" : "off"));
        if (changed != text || !exists) {
            char *bytes = nullptr;
            size_t length = 0;
            if (elexs_encode_setting_text(changed.constData(), size_t(changed.size()),
                                          elexs_setting_encoding(encoding), &bytes, &length) != 0) {
                complain(QStringLiteral("cannot write %1: out of memory; it is left as it was").arg(file));
                return 1;
            }
            const QByteArray written(bytes, qsizetype(length));
            std::free(bytes);
            if (const QString failure = rewrite(file, written); !failure.isEmpty()) {
                complain(QStringLiteral("cannot write %1: %2; it is left as it was%3")
                             .arg(file, failure, system ? systemSettingWriteAdvice(on) : QString()));
                return 1;
            }
        }
    }

    elexs_record_config config;
    elexs_read_record_config(&config);
    if (system)
        say(on ? QStringLiteral("The record is on for every user of this machine (%1), each in their "
                                "own folder, unless their own setting says otherwise.")
                     .arg(file)
               : QStringLiteral("The system's setting no longer switches the record on (%1).").arg(file));
    else
        say(QStringLiteral("The record is %1 for this user (%2).")
                .arg(on ? QStringLiteral("on") : QStringLiteral("off"), file));
    if (bool(config.on) != on)
        say(QStringLiteral("For this user it stays %1: %2 says so, and that setting wins.")
                .arg(config.on ? QStringLiteral("on") : QStringLiteral("off"), settingOrigin(config)));
    // The user's folder, where the user's own program will record; the system's switch names
    // no folder, and root's own is no other user's.
    if (config.on && !system) {
        if (const QString why = folderRefusal(config.folder); !why.isEmpty()) {
            tellFolderRefused(fromSystemText(config.folder), why);
            tellTraceWins();
            return 1;
        }
    }
    if (config.on) {
        say(QStringLiteral("It is kept in %1, at most %2, from the program's next port open (its "
                           "next start, or a change of port).")
                .arg(fromSystemText(config.folder), bytesInWords(config.limit)));
        tellRoom(fromSystemText(config.folder), config.limit, false, !system);
    }
    tellTraceWins();
    return 0;
}

} // namespace

int runRecordCommand(int argc, char **argv)
{
    bool system = false;
    const char *action = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--system") == 0) {
            system = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (action == nullptr && (std::strcmp(argv[i], "on") == 0 || std::strcmp(argv[i], "off") == 0)) {
            action = argv[i];
        } else {
            complain(QStringLiteral("record: unexpected argument: %1").arg(fromSystemText(argv[i])));
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (action == nullptr && system) {
        complain(QStringLiteral("record: --system goes with on or off"));
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (action == nullptr)
        return showStatus();
    return switchRecord(std::strcmp(action, "on") == 0, system);
}
