#pragma once

#include <QLocale>
#include <QString>

// "##0.000": at least one digit before the separator, exactly three after it, no grouping, a
// leading minus for negatives, and the decimal separator of the given locale.
QString formatReadout(double value, const QLocale &locale = QLocale());
