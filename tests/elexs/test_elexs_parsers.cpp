// The library's parsers and helpers on their own: what each input becomes.
#include "clock.h"
#include "mode_string.h"
#include "port_name.h"
#include "ports_file.h"
#include "record_setting.h"
#include "port_names.h"
#include "setting_text.h"
#include "setting_file.h"
#include "settings.h"
#include "text.h"

#include "EditorSaving.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

// Feeds the parsers and helpers one input at a time, with no serial line or device, and compares
// what comes back with fixed expectations. Most tests come in pairs: a _data method fills a table,
// and Qt Test then calls the method of the same name once per row, where QFETCH and QTEST take the
// columns by name. Rows sit on both sides of each limit, so a shifted bound turns exactly one of
// them red. The tests share no state and need no order. The last one sends kept files from disk
// through the parsers and checks only bounds, not values.
class TestElexsParsers : public QObject {
    Q_OBJECT

private slots:
    // Accepted mode strings, COM<port>:<baud>,<parity>,<data bits>,<stop bits>. Between them the
    // rows use each parity letter N, E and O, data bits from 5 to 8, and both 1 and 2 stop bits.
    void modeFields_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<unsigned>("port");
        QTest::addColumn<unsigned long>("baud");
        // The baud rate is expected twice: as the plain number and as the termios constant that
        // stands for it. A wrong entry in the mapping shows here even when the number itself was
        // read correctly.
        QTest::addColumn<speed_t>("speed");
        QTest::addColumn<char>("parity");
        QTest::addColumn<unsigned>("dataBits");
        QTest::addColumn<unsigned>("stopBits");
        // Qt Test checks the type of each streamed value against its column, so the suffixes and
        // casts matter: 4u for unsigned, 38400ul for unsigned long, speed_t(...) for the termios
        // type.
        QTest::newRow("start-up") << QByteArray("COM4:38400,N,8,2") << 4u << 38400ul
                                  << speed_t(B38400) << 'N' << 8u << 2u;
        QTest::newRow("port change") << QByteArray("COM3:38400,N,8,1") << 3u << 38400ul
                                     << speed_t(B38400) << 'N' << 8u << 1u;
        QTest::newRow("even") << QByteArray("COM1:1200,E,7,1") << 1u << 1200ul << speed_t(B1200)
                              << 'E' << 7u << 1u;
        // 255 is the highest port number taken; COM256 is refused among the port names below.
        QTest::newRow("odd") << QByteArray("COM255:230400,O,5,2") << 255u << 230400ul
                             << speed_t(B230400) << 'O' << 5u << 2u;
        QTest::newRow("115200") << QByteArray("COM12:115200,N,6,1") << 12u << 115200ul
                                << speed_t(B115200) << 'N' << 6u << 1u;
    }
    void modeFields()
    {
        QFETCH(QByteArray, text);
        elexs_mode mode{};
        // The parse must succeed before the fields are looked at: QCOMPARE leaves the test on a
        // mismatch, so a refused string is reported once and not as six wrong fields.
        QCOMPARE(elexs_parse_mode(text.constData(), &mode), ELEXS_MODE_OK);
        QTEST(mode.port, "port");
        QTEST(mode.baud, "baud");
        QTEST(mode.speed, "speed");
        QTEST(mode.parity, "parity");
        QTEST(mode.data_bits, "dataBits");
        QTEST(mode.stop_bits, "stopBits");
    }

    // The reason names the field that is wrong, so the operator knows what to fix.
    void modeErrorNamesTheField_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("error");
        // Errors travel through the table as int, which Qt Test can store and print without the
        // enum being registered as a metatype.
        QTest::newRow("empty") << QByteArray("") << int(ELEXS_MODE_EMPTY);
        QTest::newRow("port") << QByteArray("COM0:38400,N,8,2") << int(ELEXS_MODE_BAD_PORT);
        // One off a real rate: the baud must be one of the known speeds, not just a number.
        QTest::newRow("baud") << QByteArray("COM4:38401,N,8,2") << int(ELEXS_MODE_BAD_BAUD);
        QTest::newRow("parity") << QByteArray("COM4:38400,M,8,2") << int(ELEXS_MODE_BAD_PARITY);
        QTest::newRow("data") << QByteArray("COM4:38400,N,9,2") << int(ELEXS_MODE_BAD_DATA_BITS);
        QTest::newRow("stop") << QByteArray("COM4:38400,N,8,3") << int(ELEXS_MODE_BAD_STOP_BITS);
        // Text after a valid first digit still belongs to the stop bits: "22" is a bad field, not
        // a 2 with trailing text. Only a further comma, as in the next row, ends the field and
        // makes the rest trailing text.
        QTest::newRow("stop 22") << QByteArray("COM4:38400,N,8,22") << int(ELEXS_MODE_BAD_STOP_BITS);
        QTest::newRow("trailing") << QByteArray("COM4:38400,N,8,2,") << int(ELEXS_MODE_TRAILING_TEXT);
    }
    void modeErrorNamesTheField()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, error);
        elexs_mode mode{};
        // Exactly one field is wrong in each row that names a field, so the expected reason does
        // not depend on which field the parser checks first.
        QCOMPARE(int(elexs_parse_mode(text.constData(), &mode)), error);
    }

    // A port's name, one rule for the mode string and the ports files (and the line log's
    // reader and velorin-ports, which call the same routine): 0 where it is no name.
    void portNames_data()
    {
        // Column port is what the name stands for, with 0 doing double duty as "no name". That
        // works because COM0 is itself refused, so no valid port is ever 0.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<unsigned>("port");
        QTest::newRow("COM1") << QByteArray("COM1") << 1u;
        QTest::newRow("COM4") << QByteArray("COM4") << 4u;
        QTest::newRow("COM255") << QByteArray("COM255") << 255u;
        QTest::newRow("COM0") << QByteArray("COM0") << 0u;
        QTest::newRow("COM256") << QByteArray("COM256") << 0u;
        // Refusing leading zeros leaves one spelling per port: COM01 and COM1 can't both name port
        // 1 in a file.
        QTest::newRow("COM01, a leading zero") << QByteArray("COM01") << 0u;
        QTest::newRow("COM1000") << QByteArray("COM1000") << 0u;
        QTest::newRow("COM alone") << QByteArray("COM") << 0u;
        QTest::newRow("com4, in small letters") << QByteArray("com4") << 0u;
        QTest::newRow("COM+4") << QByteArray("COM+4") << 0u;
        QTest::newRow("COM4x") << QByteArray("COM4x") << 0u;
    }
    // Puts each name through three routes: the name routine itself, the start of a mode string,
    // and the first field of a ports line. All three must agree, so a rule changed in only one of
    // them fails here.
    void portNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(unsigned, port);
        // The name is passed with its length, as a caller holding a piece of a longer line would
        // do.
        QCOMPARE(elexs_port_name_number(name.constData(), size_t(name.size())), port);

        struct elexs_mode mode {};
        // The rest of the string is valid, so the port is the only thing that can be refused, and
        // a bad name must give ELEXS_MODE_BAD_PORT rather than another reason.
        const enum elexs_mode_error error = elexs_parse_mode((name + ":38400,N,8,2").constData(), &mode);
        QCOMPARE(int(error), port != 0 ? int(ELEXS_MODE_OK) : int(ELEXS_MODE_BAD_PORT));
        if (port != 0)
            QCOMPARE(mode.port, port);

        const QByteArray line = name + " /dev/ttyUSB0";
        struct elexs_ports_line mapping {};
        // For a bad name the line must not count as a mapping, and its port must read 0 although a
        // good device path follows.
        elexs_ports_parse_line(line.constData(), size_t(line.size()), &mapping);
        QCOMPARE(mapping.port, port);
        QCOMPARE(mapping.kind == ELEXS_PORTS_MAPPING, port != 0);
    }

    // The range is 1 to 60000 ms, both ends included, written in digits alone: a sign, a blank, a
    // unit or a fraction refuses the whole text instead of being cut off. Leading zeros are
    // allowed and stay decimal, so "0250" is 250, not an octal number.
    void readTimeout_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("ms");
        QTest::newRow("default") << QByteArray("100") << true << 100;
        QTest::newRow("shortest") << QByteArray("1") << true << 1;
        QTest::newRow("longest") << QByteArray("60000") << true << 60000;
        QTest::newRow("leading zeros") << QByteArray("0250") << true << 250;
        QTest::newRow("zero") << QByteArray("0") << false << 0;
        QTest::newRow("too long") << QByteArray("60001") << false << 0;
        // More digits than a 64-bit integer holds: the number must be refused, not wrapped round
        // into the valid range.
        QTest::newRow("huge") << QByteArray("999999999999999999999999") << false << 0;
        QTest::newRow("negative") << QByteArray("-1") << false << 0;
        QTest::newRow("plus") << QByteArray("+5") << false << 0;
        QTest::newRow("space") << QByteArray("5 ") << false << 0;
        QTest::newRow("unit") << QByteArray("100ms") << false << 0;
        QTest::newRow("fraction") << QByteArray("1.5") << false << 0;
        QTest::newRow("empty") << QByteArray("") << false << 0;
    }
    void readTimeout()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        // A value no row expects. If the parser refuses the text, it must still be -7 afterwards:
        // a caller may put its default in the variable first and keep it on failure. The 0 in the
        // ms column of refused rows is never compared.
        int ms = -7;
        QCOMPARE(elexs_parse_read_timeout(text.constData(), &ms) != 0, valid);
        if (valid)
            QTEST(ms, "ms");
        else
            QCOMPARE(ms, -7);
    }

    // An unset and an empty variable both give the built-in path, whose number is one below the
    // port's: COM1 is /dev/ttyS0, COM4 is /dev/ttyS3, COM255 is /dev/ttyS254. Any other value is
    // taken as it stands, relative paths included.
    void devicePath_data()
    {
        QTest::addColumn<unsigned>("port");
        QTest::addColumn<QByteArray>("value"); // null: the variable is unset
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("COM4 unset") << 4u << QByteArray() << QByteArray("/dev/ttyS3");
        QTest::newRow("COM1 empty") << 1u << QByteArray("") << QByteArray("/dev/ttyS0");
        QTest::newRow("COM255 unset") << 255u << QByteArray() << QByteArray("/dev/ttyS254");
        QTest::newRow("mapped") << 4u << QByteArray("/dev/ttyUSB0") << QByteArray("/dev/ttyUSB0");
        QTest::newRow("relative") << 3u << QByteArray("port") << QByteArray("port");
    }
    void devicePath()
    {
        QFETCH(unsigned, port);
        QFETCH(QByteArray, value);
        char path[ELEXS_PATH_CAPACITY];
        // The null pointer has to be passed by hand: constData() of a null QByteArray points to an
        // empty string, so without the isNull() test the unset rows would only repeat the empty
        // one.
        QCOMPARE(elexs_device_path(port, value.isNull() ? nullptr : value.constData(), path,
                                   sizeof path),
                 0);
        QTEST(QByteArray(path), "path");
    }

    // The capacity counts the terminating zero, so a path of capacity - 1 characters is the
    // longest that fits. One more gives ENAMETOOLONG and an empty string, never a shortened path
    // that might name another device.
    void devicePathTooLong()
    {
        const QByteArray longest(ELEXS_PATH_CAPACITY - 1, 'x');
        char path[ELEXS_PATH_CAPACITY];
        QCOMPARE(elexs_device_path(4, longest.constData(), path, sizeof path), 0);
        const QByteArray tooLong(ELEXS_PATH_CAPACITY, 'x');
        QCOMPARE(elexs_device_path(4, tooLong.constData(), path, sizeof path), ENAMETOOLONG);
        QCOMPARE(path[0], '\0');
        // The name of the environment variable for the highest port, the longest such name: 12
        // characters and the zero, well within the 32 bytes.
        char variable[32];
        elexs_port_variable(255, variable, sizeof variable);
        QCOMPARE(QByteArray(variable), QByteArray("ELEXS_COM255"));
    }

    // Escaped text holds only visible ASCII and no blanks: a space, control bytes, 0x7f and high
    // bytes become \x and two hex digits. A backslash is doubled, so a real "\x" in the input
    // can't be taken for the start of an escape.
    void escape_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("plain") << QByteArray("COM4:38400,N,8,2") << QByteArray("COM4:38400,N,8,2");
        QTest::newRow("line end and space")
            << QByteArray("a b\r\n") << QByteArray("a\\x20b\\x0d\\x0a");
        QTest::newRow("backslash") << QByteArray("C:\\x") << QByteArray("C:\\\\x");
        QTest::newRow("high bytes") << QByteArray("\xd0\x9f\x7f") << QByteArray("\\xd0\\x9f\\x7f");
        // The cut is counted in input bytes, and the three dots come on top of the limit.
        QTest::newRow("long") << QByteArray(300, 'a')
                              << QByteArray(ELEXS_ESCAPE_INPUT_LIMIT, 'a') + "...";
    }
    void escape()
    {
        QFETCH(QByteArray, in);
        char out[ELEXS_ESCAPED_CAPACITY];
        const size_t length = elexs_escape(in.constData(), out, sizeof out);
        QTEST(QByteArray(out), "out");
        // The returned length is that of the text written, without its terminating zero.
        QCOMPARE(length, qstrlen(out));
    }

    void escapeNeverOverflows()
    {
        // The costliest input: each 0x01 byte grows to the four characters \x01, so 1000 of them
        // would need 4000.
        const QByteArray worst(1000, '\x01');
        char out[ELEXS_ESCAPED_CAPACITY];
        elexs_escape(worst.constData(), out, sizeof out);
        QVERIFY(qstrlen(out) < sizeof out);
        // Five bytes hold one whole escape and the zero. The strlen check also proves that the
        // text was terminated inside the buffer.
        char tiny[5];
        elexs_escape(worst.constData(), tiny, sizeof tiny);
        QVERIFY(qstrlen(tiny) < sizeof tiny);
        // A null pointer is valid input and becomes readable text, so a message can show an
        // argument without testing it first.
        elexs_escape(nullptr, out, sizeof out);
        QCOMPARE(QByteArray(out), QByteArray("(null)"));
    }

    // Milliseconds become whole nanoseconds, 0.5 ms giving 500000. The longest pause is one hour,
    // itself included; anything longer gives 0, not an hour, so a nonsense value never holds the
    // program up. Negative, NaN and infinite values give 0 too.
    void pauseLength_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<qint64>("ns");
        QTest::newRow("the Start pause") << 200.0 << qint64(200000000);
        QTest::newRow("fraction") << 0.5 << qint64(500000);
        QTest::newRow("an hour") << 3600000.0 << qint64(3600000000000);
        QTest::newRow("zero") << 0.0 << qint64(0);
        QTest::newRow("negative") << -5.0 << qint64(0);
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << qint64(0);
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << qint64(0);
        QTest::newRow("over an hour") << 3600001.0 << qint64(0);
        // 1e300 doesn't fit any integer type, and converting such a double is undefined in C and
        // C++, so the range has to be judged before the conversion.
        QTest::newRow("absurd") << 1e300 << qint64(0);
    }
    void pauseLength()
    {
        QFETCH(double, ms);
        QTEST(qint64(elexs_pause_length_ns(ms)), "ns");
    }

    // Every input the fuzz target keeps (its corpus, and any input that once crashed a parser)
    // goes through all the parsers; a sanitizer build turns a relapse into a failure here.
    // A setting file's bytes as the editors on both systems save them: the UTF-8 text the
    // parsers get, how it was written (for a rewrite), or why it is refused; and a rewrite of
    // what was read gives the file's own bytes back.
    void settingText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("failure");
        // Holds characters of two, three and four UTF-8 bytes; the last lies above U+FFFF and
        // needs a surrogate pair in UTF-16. The CR LF line ends must come through unchanged.
        const QByteArray lines("COM4 COM7\r\n# \xd0\x9f\xe2\x82\xac \xf0\x9f\x98\x80\r\n");
        // The first flag picks big-endian order, the second puts a byte order mark in front.
        const auto utf16 = asUtf16;
        const int ok = 0;
        QTest::newRow("UTF-8") << lines << lines << int(ELEXS_SETTING_UTF8) << ok;
        QTest::newRow("empty") << QByteArray() << QByteArray() << int(ELEXS_SETTING_UTF8) << ok;
        QTest::newRow("UTF-8 with a BOM (Notepad)") << "\xef\xbb\xbf" + lines << lines << int(ELEXS_SETTING_UTF8_BOM) << ok;
        QTest::newRow("a BOM alone") << QByteArray("\xef\xbb\xbf") << QByteArray() << int(ELEXS_SETTING_UTF8_BOM) << ok;
        QTest::newRow("UTF-16LE with a BOM (PowerShell 5)") << utf16(lines, false, true) << lines
                                                            << int(ELEXS_SETTING_UTF16LE_BOM) << ok;
        QTest::newRow("UTF-16BE with a BOM") << utf16(lines, true, true) << lines << int(ELEXS_SETTING_UTF16BE_BOM) << ok;
        // The length 14 is given because the constructor would otherwise stop at the NUL. Decoding
        // lets the byte through, so it costs one line and not the whole file.
        QTest::newRow("a NUL in UTF-8 stays a bad line's") << QByteArray("COM4 /dev/a\0b\n", 14)
                                                          << QByteArray("COM4 /dev/a\0b\n", 14) << int(ELEXS_SETTING_UTF8) << ok;
        QTest::newRow("UTF-16LE without a BOM") << utf16(lines, false, false) << QByteArray() << 0
                                                << int(ELEXS_SETTING_UTF16_UNMARKED);
        QTest::newRow("UTF-16BE without a BOM") << utf16(lines, true, false) << QByteArray() << 0
                                                << int(ELEXS_SETTING_UTF16_UNMARKED);
        QTest::newRow("UTF-16 with an odd byte") << utf16(lines, false, true) + 'x' << QByteArray() << 0
                                                 << int(ELEXS_SETTING_BAD_UTF16);
        // After the mark come the units C, 0xD800 and O: a high surrogate with no low one behind
        // it. The literal is split because the C would otherwise be read as a third hex digit of
        // \xfe.
        QTest::newRow("UTF-16 with a lone surrogate") << QByteArray("\xff\xfe" "C\0\x00\xd8O\0", 8) << QByteArray() << 0
                                                      << int(ELEXS_SETTING_BAD_UTF16);
        // These bytes also begin with the UTF-16LE mark ff fe; only the two zeros after it tell
        // UTF-32 apart, so that has to be looked for before UTF-16 is settled on.
        QTest::newRow("UTF-32LE with a BOM") << QByteArray("\xff\xfe\0\0C\0\0\0", 8) << QByteArray() << 0
                                             << int(ELEXS_SETTING_UTF32);
        QTest::newRow("UTF-32BE with a BOM") << QByteArray("\0\0\xfe\xff\0\0\0C", 8) << QByteArray() << 0
                                             << int(ELEXS_SETTING_UTF32);
        QTest::newRow("UTF-32LE without a BOM") << QByteArray("C\0\0\0O\0\0\0", 8) << QByteArray() << 0
                                                << int(ELEXS_SETTING_UTF32);
        // 0xe4 opens a three-byte UTF-8 sequence, but a plain "t" follows where a continuation
        // byte is needed.
        QTest::newRow("Latin-1 (ANSI)") << QByteArray("# Ger\xe4t\nCOM4 COM7\n") << QByteArray() << 0
                                        << int(ELEXS_SETTING_NOT_UTF8);
        // c0 af is a two-byte spelling of "/" (0x2f), which UTF-8 forbids. In the next row ed a0
        // 80 would be the surrogate U+D800, and after it e2 82 is the euro sign without its last
        // byte.
        QTest::newRow("overlong UTF-8") << QByteArray("# \xc0\xaf\n") << QByteArray() << 0 << int(ELEXS_SETTING_NOT_UTF8);
        QTest::newRow("UTF-8 surrogate") << QByteArray("# \xed\xa0\x80\n") << QByteArray() << 0
                                         << int(ELEXS_SETTING_NOT_UTF8);
        QTest::newRow("cut UTF-8 at the end") << QByteArray("# \xe2\x82") << QByteArray() << 0 << int(ELEXS_SETTING_NOT_UTF8);
        QTest::newRow("a BOM, then Latin-1") << QByteArray("\xef\xbb\xbf# \xe4\n") << QByteArray() << 0
                                             << int(ELEXS_SETTING_NOT_UTF8);
    }
    void settingText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, text);
        QFETCH(int, encoding);
        QFETCH(int, failure);
        char *decoded = nullptr;
        size_t size = 0;
        elexs_setting_encoding found = ELEXS_SETTING_UTF8;
        QCOMPARE(elexs_decode_setting_text(bytes.constData(), size_t(bytes.size()), &decoded, &size, &found), failure);
        if (failure != 0) {
            // On failure nothing is handed over, so the caller has nothing to free. The message
            // must also tell the operator the remedy, whichever encoding was found.
            QCOMPARE(decoded, nullptr);
            QVERIFY(elexs_is_setting_encoding_failure(failure));
            QVERIFY(QByteArray(elexs_setting_read_failure_text(failure)).contains("save it as UTF-8"));
            return;
        }
        const QByteArray got(decoded, qsizetype(size));
        // The decoded text has a zero behind its counted bytes. It is the caller's to release with
        // free(), and the encoded text below is too, so the bytes are copied into got first.
        QCOMPARE(decoded[size], '\0');
        std::free(decoded);
        QCOMPARE(got, text);
        QCOMPARE(int(found), encoding);
        char *again = nullptr;
        size_t length = 0;
        // The encoding found is what the rewrite goes by; the round trip has to restore the byte
        // order mark and the byte order as well as the text.
        QCOMPARE(elexs_encode_setting_text(got.constData(), size_t(got.size()), found, &again, &length), 0);
        QCOMPARE(QByteArray(again, qsizetype(length)), bytes);
        std::free(again);
    }

    // One line of the record's setting: what it sets, or why it is refused.
    void recordLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("value"); // on/off, the folder, or the limit in bytes
        // The value is left out in rows that set nothing; recordLine() doesn't compare it for
        // them.
        const auto row = [](const char *name, const char *line, int kind, const char *value = "") {
            QTest::newRow(name) << QByteArray(line) << kind << QByteArray(value);
        };
        row("on", "record on", ELEXS_RECORD_SWITCH, "on");
        row("off, tabs, comment, CR", "\trecord\toff   # for now\r", ELEXS_RECORD_SWITCH, "off");
        row("folder", "folder /srv/seeder/record", ELEXS_RECORD_FOLDER, "/srv/seeder/record");
        row("limit in bytes", "limit 65536", ELEXS_RECORD_LIMIT, "65536");
        row("limit K", "limit 64K", ELEXS_RECORD_LIMIT, "65536");
        // Units are powers of 1024: 500 * 1024 * 1024 = 524288000. The limits accepted run from
        // 64K (65536) to 1024G (1099511627776); 63K and 1025G below are just outside.
        row("limit M", "limit 500M", ELEXS_RECORD_LIMIT, "524288000");
        row("limit G", "limit 1024G", ELEXS_RECORD_LIMIT, "1099511627776");
        row("comment only", "  # record on", ELEXS_RECORD_EMPTY);
        row("blank", " \t", ELEXS_RECORD_EMPTY);
        row("capital", "Record on", ELEXS_RECORD_UNKNOWN_KEY);
        row("unknown key", "colour blue", ELEXS_RECORD_UNKNOWN_KEY);
        row("no value", "record", ELEXS_RECORD_NO_VALUE);
        row("two values", "record on off", ELEXS_RECORD_EXTRA_FIELD);
        // A folder takes the rest of the line, inner blanks included, while the other keys take
        // one field: "limit 500 M" below is refused for its extra field. Blanks around the folder
        // and a comment after it are dropped.
        row("folder with a blank: the rest of the line", "folder /srv/my record", ELEXS_RECORD_FOLDER,
            "/srv/my record");
        row("folder with blanks, around it too, a comment and CR", "folder \t/home/anna maria/my  record \t# mine\r",
            ELEXS_RECORD_FOLDER, "/home/anna maria/my  record");
        row("folder in quotes", "folder \"/srv/my record\"  # quoted\r", ELEXS_RECORD_FOLDER, "/srv/my record");
        row("folder in quotes, then more", "folder \"/srv/my record\" /b", ELEXS_RECORD_EXTRA_FIELD);
        row("folder's quote not closed", "folder \"/srv/my record", ELEXS_RECORD_OPEN_QUOTE);
        // A # starts a comment even between quotes, so what is left is "/srv/a with its quote
        // still open.
        row("folder's quote closed after a #", "folder \"/srv/a#b\"", ELEXS_RECORD_OPEN_QUOTE);
        row("limit with a blank", "limit 500 M", ELEXS_RECORD_EXTRA_FIELD);
        row("yes", "record yes", ELEXS_RECORD_BAD_SWITCH);
        row("relative folder", "folder record", ELEXS_RECORD_RELATIVE_FOLDER);
        row("too small", "limit 63K", ELEXS_RECORD_BAD_LIMIT);
        row("too large", "limit 1025G", ELEXS_RECORD_BAD_LIMIT);
        row("huge number", "limit 99999999999999999999999", ELEXS_RECORD_BAD_LIMIT);
        row("lower-case unit", "limit 2g", ELEXS_RECORD_BAD_LIMIT);
        row("unit alone", "limit G", ELEXS_RECORD_BAD_LIMIT);
        row("negative", "limit -1G", ELEXS_RECORD_BAD_LIMIT);
        row("control byte", "record\x01 on", ELEXS_RECORD_CONTROL_BYTE);
    }
    void recordLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, kind);
        QFETCH(QByteArray, value);
        elexs_record_line parsed{};
        elexs_record_parse_line(line.constData(), size_t(line.size()), &parsed);
        QCOMPARE(int(parsed.kind), kind);
        if (kind == ELEXS_RECORD_SWITCH)
            QCOMPARE(QByteArray(parsed.on ? "on" : "off"), value);
        else if (kind == ELEXS_RECORD_FOLDER)
            QCOMPARE(QByteArray(parsed.folder, qsizetype(parsed.folder_length)), value);
        else if (kind == ELEXS_RECORD_LIMIT)
            QCOMPARE(QByteArray::number(qulonglong(parsed.limit)), value);
        else if (kind != ELEXS_RECORD_EMPTY)
            QVERIFY(elexs_record_line_error_text(parsed.kind) != nullptr);
    }

    // A whole file: the first line of a key counts, and the system's may not name the folder.
    void recordSettingFile()
    {
        const QByteArray text("record off\nrecord on\nfolder /a\nlimit 2G\n");
        elexs_record_file_setting user{};
        elexs_record_read_setting(text.constData(), size_t(text.size()), 0, &user, nullptr, nullptr);
        QVERIFY(user.has_switch && !user.on);
        QCOMPARE(user.switch_line, 1u);
        QVERIFY(user.has_folder);
        QCOMPARE(QByteArray(user.folder), QByteArray("/a"));
        QCOMPARE(user.limit, quint64(2) << 30);
        elexs_record_file_setting system{};
        elexs_record_read_setting(text.constData(), size_t(text.size()), 1, &system, nullptr, nullptr);
        QVERIFY(!system.has_folder);
        QVERIFY(system.has_limit);
    }

    void recordFileNames()
    {
        char name[64];
        QCOMPARE(elexs_record_file_name(name, sizeof name, 1797672720, 4242, 7), 0);
        QCOMPARE(QByteArray(name), QByteArray("record-20261219T093200Z-4242-007.log"));
        QVERIFY(elexs_is_record_file_name(name));
        // Its run, record-<start>-<pid>, and its part: what a reader goes on into the next part by.
        size_t runLength = 0;
        QCOMPARE(elexs_record_file_part(name, strlen(name), &runLength), 7u);
        QCOMPARE(QByteArray(name, int(runLength)), QByteArray("record-20261219T093200Z-4242"));
        QCOMPARE(elexs_record_file_part("record-20261219T093200Z-4242-000.log", 36, &runLength), 0u);
        QCOMPARE(elexs_record_file_part("record-20261219T093200Z-4242-007.log~", 37, &runLength), 0u);
        QCOMPARE(elexs_record_file_name(name, sizeof name, 0, 1, 1000), -1);
        QCOMPARE(elexs_record_file_name(name, 20, 0, 1, 1), -1);
        for (const char *other : {"record-20261219T093200Z-4242-07.log", "record-20261219T093200Z--001.log",
                                  "record-20261219T093200Z-0-001.log", "record-2026121T093200Z-1-001.log",
                                  "record-20261219T093200Z-1-001.log~", "notes.txt", ""})
            QVERIFY2(!elexs_is_record_file_name(other), other);
    }

    void fuzzInputsStayHarmless()
    {
        int inputs = 0;
        for (const char *kept : {"corpus", "regressions"}) {
        QDirIterator files(QStringLiteral(VELORIN_FUZZ_DIR "/") + QLatin1String(kept), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll(); // QByteArray keeps a terminating zero
            elexs_mode mode{};
            (void)elexs_parse_mode(text.constData(), &mode);
            int ms = 0;
            (void)elexs_parse_read_timeout(text.constData(), &ms);
            char path[ELEXS_PATH_CAPACITY];
            (void)elexs_device_path(4, text.constData(), path, sizeof path);
            char shown[ELEXS_ESCAPED_CAPACITY];
            QVERIFY(elexs_escape(text.constData(), shown, sizeof shown) < sizeof shown);
            unsigned lines = 0;
            elexs_ports_parse(
                text.constData(), size_t(text.size()),
                [](const elexs_ports_line *, void *count) { ++*static_cast<unsigned *>(count); },
                &lines);
            QVERIFY(lines <= unsigned(text.count('\n')) + 1);
            elexs_record_file_setting setting{};
            elexs_record_read_setting(text.constData(), size_t(text.size()), 0, &setting, nullptr, nullptr);
            char *decoded = nullptr;
            size_t size = 0;
            elexs_setting_encoding found{};
            if (elexs_decode_setting_text(text.constData(), size_t(text.size()), &decoded, &size, &found) == 0)
                elexs_record_read_setting(decoded, size, 0, &setting, nullptr, nullptr);
            std::free(decoded);
            ++inputs;
        }
        }
        QVERIFY(inputs > 0);
    }
};

QTEST_GUILESS_MAIN(TestElexsParsers)
#include "test_elexs_parsers.moc"
