// The readouts' number format: at least one digit before the separator, exactly three after,
// no grouping, a leading minus, the separator of the user's locale.
#include "ReadoutFormat.h"

#include <QtTest>

// Checks formatReadout() against a table of values, locale names and expected texts, with the
// locale passed in, and then once without one, where the application's default QLocale has to
// decide. Qt Test runs format() for each row that format_data() adds, so a new case needs only a
// row.
class ReadoutFormatTest : public QObject {
    Q_OBJECT

private slots:
    void format_data();
    void format();
    void followsTheDefaultLocale();
};

void ReadoutFormatTest::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shown");

    QTest::newRow("zero") << 0.0 << "en_US" << "0.000";
    QTest::newRow("doubled sample") << 254.0 << "en_US" << "254.000";
    QTest::newRow("minus one") << -1.0 << "en_US" << "-1.000";
    QTest::newRow("minus one doubled") << -2.0 << "en_US" << "-2.000";
    QTest::newRow("thousand, no grouping") << 1000.0 << "en_US" << "1000.000";
    QTest::newRow("large, no grouping") << 65534.0 << "en_US" << "65534.000";
    QTest::newRow("large negative") << -65536.0 << "en_US" << "-65536.000";
    QTest::newRow("comma locale") << 254.0 << "de_DE" << "254,000";
    QTest::newRow("comma locale, grouping refused") << 12345.0 << "ru_RU" << "12345,000";
    QTest::newRow("comma locale, negative") << -1.0 << "fr_FR" << "-1,000";
    // -0.0 compares equal to 0.0 but keeps a sign bit, which number formatting can print as
    // "-0.000"; the sign has to go.
    QTest::newRow("negative zero") << -0.0 << "en_US" << "0.000";
}

void ReadoutFormatTest::format()
{
    QFETCH(double, value);
    QFETCH(QString, locale);
    QFETCH(QString, shown);
    QCOMPARE(formatReadout(value, QLocale(locale)), shown);
}

void ReadoutFormatTest::followsTheDefaultLocale()
{
    // Copies the current default. It is put back ahead of QCOMPARE, which returns on failure and
    // would leave German set.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString shown = formatReadout(127.0);
    QLocale::setDefault(previous);
    QCOMPARE(shown, QStringLiteral("127,000"));
}

QTEST_GUILESS_MAIN(ReadoutFormatTest)
#include "test_readout_format.moc"
