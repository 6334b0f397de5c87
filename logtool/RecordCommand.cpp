// velorin-log record [on|off] [--system]: switches the record on or off in the user's setting
// file or the system's, or says how it stands. The files are edited line by line with the
// library's own parser, so that every other line and comment stays as it was, and written
// whole through a temporary file, so that the library never reads half of one.
#include "Commands.h"
#include "RecordLocation.h"

#include "record_config.h"
#include "record_setting.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char kUsage[] = "Usage: velorin-log record [on|off] [--system]\n";

void say(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

void complain(const QString &text)
{
    std::fputs(("velorin-log: " + text).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

QString userSettingFile()
{
    char path[ELEXS_DEVICE_PATH_CAPACITY];
    elexs_user_record_file(path, sizeof path);
    return QString::fromLocal8Bit(path);
}

QString systemSettingFile()
{
    char path[ELEXS_DEVICE_PATH_CAPACITY];
    elexs_system_record_file(path, sizeof path);
    return QString::fromLocal8Bit(path);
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
    const int offset = when.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
           + QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// When a record file begins: its first line's clock, else the file's own time.
QString fileBegins(const std::string &file)
{
    QFile in(QString::fromStdString(file));
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArrayList fields = in.readLine(256).trimmed().split(' ');
        if (fields.size() == 3 && fields[1] == "CLOCK")
            return QString::fromLatin1(fields[2]);
    }
    return localTime(QFileInfo(QString::fromStdString(file)).lastModified());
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

// Rewrites file as a whole (a temporary file renamed over it). Gives why it could not, or "".
QString rewrite(const QString &file, const QByteArray &content)
{
    const QString folder = QFileInfo(file).path();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make the folder %1").arg(folder);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
        return out.errorString();
    return {};
}

QString settingOrigin(const elexs_record_config &config)
{
    return QStringLiteral("%1:%2").arg(QString::fromLocal8Bit(config.setting_file)).arg(config.setting_line);
}

void tellTraceWins()
{
    const char *trace = std::getenv("ELEXS_TRACE");
    if (trace != nullptr && *trace != '\0')
        say(QStringLiteral("ELEXS_TRACE is set here (%1): a program started with it writes its line "
                           "log there instead, in one file with no bound, and records nothing.")
                .arg(QString::fromLocal8Bit(trace)));
}

int showStatus()
{
    elexs_record_config config;
    elexs_read_record_config(&config);
    const QString folder = QString::fromLocal8Bit(config.folder);
    if (config.origin == ELEXS_RECORD_FROM_NOTHING)
        say(QStringLiteral("The record is off: no setting switches it on (%1, %2).")
                .arg(userSettingFile(), systemSettingFile()));
    else
        say(QStringLiteral("The record is %1, from %2%3.")
                .arg(config.on ? QStringLiteral("on") : QStringLiteral("off"), settingOrigin(config),
                     config.origin == ELEXS_RECORD_FROM_SYSTEM ? QStringLiteral(" (the system's setting)")
                                                               : QStringLiteral(" (this user's setting)")));
    if (folder.isEmpty()) {
        say(QStringLiteral("No folder can be named for it: neither XDG_STATE_HOME nor HOME is set."));
        tellTraceWins();
        return 0;
    }
    const std::vector<std::string> files = recordFiles();
    say(QStringLiteral("It is kept in %1, at most %2.").arg(folder, bytesInWords(config.limit)));
    if (files.empty()) {
        say(QStringLiteral("It holds nothing yet."));
    } else {
        quint64 total = 0;
        for (const std::string &file : files)
            total += quint64(QFileInfo(QString::fromStdString(file)).size());
        say(QStringLiteral("It holds %1 in %2 file%3, from %4 to %5.")
                .arg(bytesInWords(total))
                .arg(files.size())
                .arg(files.size() == 1 ? QString() : QStringLiteral("s"))
                .arg(fileBegins(files.front()),
                     localTime(QFileInfo(QString::fromStdString(files.back())).lastModified())));
    }
    tellTraceWins();
    return 0;
}

int switchRecord(bool on, bool system)
{
    const QString file = system ? systemSettingFile() : userSettingFile();
    if (file.isEmpty()) {
        complain(QStringLiteral("no folder for the user's setting: neither XDG_CONFIG_HOME nor HOME is set"));
        return 1;
    }
    const char *standIn = secure_getenv("ELEXS_SYSTEM_DIR_FOR_TESTS");
    const bool testRoot = standIn != nullptr && *standIn != '\0';
    const QString asRoot = QStringLiteral("the system's setting %1 can only be changed as root: sudo "
                                          "velorin-log record %2 --system")
                               .arg(file, on ? QStringLiteral("on") : QStringLiteral("off"));
    if (system && ::geteuid() != 0 && !testRoot) {
        complain(asRoot);
        return 1;
    }

    QByteArray text;
    QFile in(file);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) {
            complain(QStringLiteral("cannot read %1: %2").arg(file, in.errorString()));
            return 1;
        }
        text = in.readAll();
        in.close();
    }
    if (system && !on && !in.exists()) {
        say(QStringLiteral("The system's setting has no record line (%1): nothing to remove.").arg(file));
    } else {
        const QByteArray changed = withRecordLine(text, system && !on ? QByteArray() : QByteArray(on ? "on" : "off"));
        if (changed != text || !in.exists()) {
            if (const QString failure = rewrite(file, changed); !failure.isEmpty()) {
                complain(QStringLiteral("cannot write %1: %2").arg(file, failure));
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
    if (config.on)
        say(QStringLiteral("It is kept in %1, at most %2, from the program's next port open (its "
                           "next start, or a change of port).")
                .arg(QString::fromLocal8Bit(config.folder), bytesInWords(config.limit)));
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
            complain(QStringLiteral("record: unexpected argument: %1").arg(QString::fromLocal8Bit(argv[i])));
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
