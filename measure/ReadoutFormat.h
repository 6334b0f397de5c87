#pragma once

#include "MeasureSurfaces.h"

#include <QLocale>
#include <QString>

// "##0.000": at least one digit before the separator, exactly three after it, no grouping, a
// leading minus for negatives, and the decimal separator of the given locale.
QString formatReadout(double value, const QLocale &locale = QLocale());

// What a readout shows for a sample the device sent (-1: no answer): the left readout the
// sample doubled, the right one the sample itself, in the readouts' format. The window and
// velorin-log's table both take their texts from here.
QString readoutText(Readout which, int sample, const QLocale &locale = QLocale());
