#include "ReadoutFormat.h"

QString formatReadout(double value, const QLocale &locale)
{
    // Formatted in the C locale and the separator swapped afterwards: the user's locale may
    // also bring digit grouping, which the readout must not show.
    QString text = QString::number(value, 'f', 3);
    if (text.startsWith(QLatin1String("-")) && value == 0.0)
        text.remove(0, 1);  // -0 is shown as 0
    const QString separator = locale.decimalPoint();
    if (separator != QLatin1String("."))
        text.replace(QLatin1Char('.'), separator);
    return text;
}

QString readoutText(Readout which, int sample, const QLocale &locale)
{
    const double shown = which == Readout::Left ? 2.0 * sample : 1.0 * sample;
    return formatReadout(shown, locale);
}
