// The ports file parser on its own: what each line of a file becomes.
#include "ports_file.h"

#include <QStringList>
#include <QTest>

namespace {

// One word a line: "COM4 /dev/x" for a mapping ("COM4 /dev/x echo" with the word), "-" for an empty line, the kind for a bad one.
void describeLine(const elexs_ports_line *line, void *context)
{
    auto *seen = static_cast<QStringList *>(context);
    // There is no default branch: a kind missing from this list adds nothing, so the result comes
    // out one entry short and the row fails.
    switch (line->kind) {
    case ELEXS_PORTS_EMPTY:
        seen->append(QStringLiteral("-"));
        return;
    case ELEXS_PORTS_MAPPING:
        // The path is read by its length and without its quotes. Path and word go into one arg
        // call, so a "%3" inside a path is not taken for a placeholder.
        seen->append(QStringLiteral("COM%1 %2%3").arg(line->port).arg(
            QString::fromUtf8(line->path, qsizetype(line->path_length)), line->echo ? QStringLiteral(" echo") : QString()));
        return;
    case ELEXS_PORTS_NOT_A_MAPPING:
        seen->append(QStringLiteral("not a mapping"));
        return;
    case ELEXS_PORTS_BAD_NUMBER:
        seen->append(QStringLiteral("bad number"));
        return;
    case ELEXS_PORTS_NO_PATH:
        seen->append(QStringLiteral("no path for COM%1").arg(line->port));
        return;
    case ELEXS_PORTS_RELATIVE_PATH:
        seen->append(QStringLiteral("relative"));
        return;
    case ELEXS_PORTS_EXTRA_FIELD:
        seen->append(QStringLiteral("extra field"));
        return;
    case ELEXS_PORTS_PATH_TOO_LONG:
        seen->append(QStringLiteral("too long"));
        return;
    case ELEXS_PORTS_CONTROL_BYTE:
        seen->append(QStringLiteral("control byte"));
        return;
    case ELEXS_PORTS_DUPLICATE:
        // The number names the line that holds the mapping in force, counted from 1.
        seen->append(QStringLiteral("COM%1 again, first on line %2").arg(line->port).arg(
            line->first_number));
        return;
    case ELEXS_PORTS_OPEN_QUOTE:
        seen->append(QStringLiteral("open quote for COM%1").arg(line->port));
        return;
    }
}

// Runs the parser over the whole text and gives one entry for each reported line, in file order.
// The size goes along with the pointer, so a NUL byte does not end the text early.
QStringList parse(const QByteArray &text)
{
    QStringList seen;
    elexs_ports_parse(text.constData(), size_t(text.size()), describeLine, &seen);
    return seen;
}

} // namespace

class TestElexsPortsFile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this first, then runs lines() once for each row. The column names and types
    // must match those used there.
    void lines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("lines");
        // One slash and 4094 letters make 4095 bytes, the longest path accepted; a later row adds
        // one byte and must fail.
        const QString longest = QLatin1Char('/') + QString(4094, QLatin1Char('p'));
        const QString byId = QStringLiteral(
            "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

        // No bytes means no line at all, while a lone line end below makes one empty line.
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("a line end only") << QByteArray("\n") << QStringList{"-"};
        QTest::newRow("mapping") << QByteArray("COM4 /dev/ttyUSB0\n")
                                 << QStringList{"COM4 /dev/ttyUSB0"};
        QTest::newRow("no line end at the end") << QByteArray("COM4 /dev/ttyUSB0")
                                                << QStringList{"COM4 /dev/ttyUSB0"};
        QTest::newRow("tabs and spaces") << QByteArray(" \tCOM4\t \t/dev/ttyUSB0  \t\n")
                                         << QStringList{"COM4 /dev/ttyUSB0"};
        // The carriage return before the line end belongs neither to the path nor to the control
        // bytes that spoil a line.
        QTest::newRow("DOS line ends") << QByteArray("COM4 /dev/a\r\nCOM3 /dev/b\r\n")
                                       << QStringList{"COM4 /dev/a", "COM3 /dev/b"};
        // Blank lines are reported too, the last one included, but the final line end does not
        // open a sixth line.
        QTest::newRow("blank lines") << QByteArray("\n   \n\t\nCOM1 /dev/ttyS0\n\n")
                                     << QStringList{"-", "-", "-", "COM1 /dev/ttyS0", "-"};
        QTest::newRow("comment line") << QByteArray("# COM4 /dev/ttyUSB0\n") << QStringList{"-"};
        // A # needs no blank before it: "/dev/ttyUSB1#tight" ends at "/dev/ttyUSB1".
        QTest::newRow("comment after the path")
            << QByteArray("COM4 /dev/ttyUSB0 # the seeder\nCOM3 /dev/ttyUSB1#tight\n")
            << QStringList{"COM4 /dev/ttyUSB0", "COM3 /dev/ttyUSB1"};
        QTest::newRow("comment before the path") << QByteArray("COM4 # /dev/ttyUSB0\n")
                                                 << QStringList{"no path for COM4"};
        // Control bytes count only ahead of the #; the same bytes outside a comment spoil the
        // line.
        QTest::newRow("control bytes in a comment") << QByteArray("COM4 /dev/a # \x01\x7f\n")
                                                    << QStringList{"COM4 /dev/a"};
        QTest::newRow("by-id name") << ("COM4 " + byId.toUtf8()) << QStringList{"COM4 " + byId};
        QTest::newRow("udev link and board UART")
            << QByteArray("COM4 /dev/velorin-com4\nCOM255 /dev/ttyAMA0\n")
            << QStringList{"COM4 /dev/velorin-com4", "COM255 /dev/ttyAMA0"};
        QTest::newRow("UTF-8 and odd bytes in a path")
            << QByteArray("COM2 /dev/s\xc3\xa4-tty_1.2:3=x\n")
            << QStringList{QStringLiteral("COM2 /dev/s\u00e4-tty_1.2:3=x")};
        QTest::newRow("longest path") << ("COM4 " + longest.toLatin1())
                                      << QStringList{"COM4 " + longest};
        QTest::newRow("path one byte too long") << ("COM4 " + longest.toLatin1() + 'p')
                                                << QStringList{"too long"};
        QTest::newRow("lower case name") << QByteArray("com4 /dev/a\n")
                                         << QStringList{"not a mapping"};
        QTest::newRow("another word") << QByteArray("PORT4 /dev/a\nCO /dev/b\n")
                                      << QStringList{"not a mapping", "not a mapping"};
        QTest::newRow("a path alone") << QByteArray("/dev/ttyUSB0\n")
                                      << QStringList{"not a mapping"};
        // Valid numbers run from 1 to 255 with no leading zero. 4294967300 is 2^32 + 4, so a
        // 32-bit count that wrapped would wrongly accept it as COM4. In "COM4=/dev/a" no blank
        // ends the name, so everything after COM is read as the number.
        QTest::newRow("bad numbers")
            << QByteArray("COM0 /a\nCOM04 /a\nCOM256 /a\nCOM /a\nCOM4294967300 /a\nCOM-1 /a\n"
                          "COM4x /a\nCOM4=/dev/a\n")
            << QStringList{"bad number", "bad number", "bad number", "bad number",
                           "bad number", "bad number", "bad number", "bad number"};
        QTest::newRow("name alone") << QByteArray("COM4\n") << QStringList{"no path for COM4"};
        QTest::newRow("relative path") << QByteArray("COM4 ttyUSB0\nCOM3 ~/tty\n")
                                       << QStringList{"relative", "relative"};
        QTest::newRow("two paths") << QByteArray("COM4 /dev/a /dev/b\n")
                                   << QStringList{"extra field"};
        QTest::newRow("a blank inside a path") << QByteArray("COM4 /dev/my tty\n")
                                               << QStringList{"extra field"};
        QTest::newRow("a path with blanks in quotes")
            << QByteArray("COM4 \"/dev/my tty\"\nCOM3\t\"/dev/serial/by-id/usb-My Adapter\" echo # RS-485\r\n"
                          "COM2 \"/dev/c\"\r\n")
            << QStringList{"COM4 /dev/my tty", "COM3 /dev/serial/by-id/usb-My Adapter echo", "COM2 /dev/c"};
        // A # starts a comment even between quotes: "/dev/a#b" loses its closing quote and counts
        // as open.
        QTest::newRow("a quote not closed")
            << QByteArray("COM4 \"/dev/my tty\nCOM3 \"/dev/a#b\"\n")
            << QStringList{"open quote for COM4", "open quote for COM3"};
        // Text touching the closing quote is an extra field just like a separate word. Empty
        // quotes give an empty path, which does not start with a slash and so is relative.
        QTest::newRow("more after a quoted path")
            << QByteArray("COM4 \"/dev/a\" /dev/b\nCOM3 \"/dev/a\"x\nCOM2 \"\"\n")
            << QStringList{"extra field", "extra field", "relative"};
        QTest::newRow("the word echo after the path")
            << QByteArray("COM4 /dev/a echo\nCOM3\t/dev/b\techo\t# RS-485\r\nCOM2 /dev/c echo#x\n")
            << QStringList{"COM4 /dev/a echo", "COM3 /dev/b echo", "COM2 /dev/c echo"};
        // Only a single lower case "echo" is taken, and only after the path. In the last line
        // "echo" stands where the path belongs, yet the extra field is reported rather than the
        // relative path. The repeated COM4 is no duplicate, as none of these lines is a mapping.
        QTest::newRow("another word after the path")
            << QByteArray("COM4 /dev/a ehco\nCOM4 /dev/a ECHO\nCOM4 /dev/a echo echo\nCOM4 /dev/a echo2\n"
                          "COM4 echo /dev/a\n")
            << QStringList{"extra field", "extra field", "extra field", "extra field", "extra field"};
        QTest::newRow("the word is no path") << QByteArray("COM4 echo\nCOM4 tty echo\n")
                                             << QStringList{"relative", "relative"};
        QTest::newRow("a duplicate's word counts for nothing")
            << QByteArray("COM4 /dev/a\nCOM4 /dev/b echo\n")
            << QStringList{"COM4 /dev/a", "COM4 again, first on line 1"};
        // The explicit 26 keeps the bytes after the NUL: 14 for the first line, 12 for the second.
        // Without it QByteArray would stop at the NUL.
        QTest::newRow("NUL byte") << QByteArray("COM4 /dev/a\0b\nCOM3 /dev/c\n", 26)
                                  << QStringList{"control byte", "COM3 /dev/c"};
        // A vertical tab is no blank between fields, and it is reported ahead of the bad number
        // that "4\v/dev/a" would be.
        QTest::newRow("vertical tab") << QByteArray("COM4\v/dev/a\n") << QStringList{"control byte"};
        QTest::newRow("duplicate: the first counts")
            << QByteArray("COM4 /dev/a\nCOM3 /dev/c\nCOM4 /dev/b\nCOM4 /dev/a\n")
            << QStringList{"COM4 /dev/a", "COM3 /dev/c", "COM4 again, first on line 1",
                           "COM4 again, first on line 1"};
        QTest::newRow("a broken line does not take the name")
            << QByteArray("COM4\nCOM4 relative\nCOM4 /dev/b\n")
            << QStringList{"no path for COM4", "relative", "COM4 /dev/b"};
        QTest::newRow("bad lines between good ones")
            << QByteArray("# ports\nCOM1 /dev/a\nnonsense here\n\nCOM2 /dev/b # two\n")
            << QStringList{"-", "COM1 /dev/a", "not a mapping", "-", "COM2 /dev/b"};
    }
    void lines()
    {
        QFETCH(QByteArray, text);
        QTEST(parse(text), "lines");
    }

    // What velorin-ports rewrites relies on: where each line is, and where its comment starts.
    void lineSpansAndComments()
    {
        const QByteArray text("# head\nCOM4 /dev/a  # the seeder\n\nCOM3 /dev/b");
        struct Span {
            size_t start, length, comment;
        };
        std::vector<Span> spans;
        elexs_ports_parse(
            text.constData(), size_t(text.size()),
            [](const elexs_ports_line *line, void *context) {
                // The lambda captures nothing, as a plain function pointer needs, so the vector
                // comes in through the context.
                static_cast<std::vector<Span> *>(context)->push_back(
                    {line->start, line->length, line->comment});
            },
            &spans);
        QCOMPARE(spans.size(), size_t(4));
        // The start counts from the beginning of the text and the length leaves out the line end:
        // this line starts at 7, after "# head" and its line end, and is 25 bytes long.
        QCOMPARE(text.mid(qsizetype(spans[1].start), qsizetype(spans[1].length)),
                 QByteArray("COM4 /dev/a  # the seeder"));
        // The comment offset counts from the start of its line, not of the text: 11 bytes of
        // mapping and two blanks put the # at 13.
        QCOMPARE(spans[1].comment, size_t(13));
        QCOMPARE(spans[2].length, size_t(0));
        QCOMPARE(text.mid(qsizetype(spans[3].start), qsizetype(spans[3].length)),
                 QByteArray("COM3 /dev/b"));
        // Without a comment the offset equals the length, so the bytes before it are the whole
        // line.
        QCOMPARE(spans[3].comment, spans[3].length);
    }

    void everyBadLineHasWords()
    {
        // This relies on the bad kinds being consecutive in the enum, from the first to the last
        // named here. A kind added after ELEXS_PORTS_OPEN_QUOTE is not checked until the upper end
        // moves.
        for (int kind = ELEXS_PORTS_NOT_A_MAPPING; kind <= ELEXS_PORTS_OPEN_QUOTE; ++kind) {
            const char *text = elexs_ports_line_error_text(elexs_ports_line_kind(kind));
            QVERIFY(text != nullptr && *text != '\0');
        }
        // A good mapping has no error text, and that is told by a null pointer, not by an empty
        // string.
        QCOMPARE(elexs_ports_line_error_text(ELEXS_PORTS_MAPPING), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestElexsPortsFile)
#include "test_elexs_ports_file.moc"
