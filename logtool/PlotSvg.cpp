#include "PlotSvg.h"

#include "PlotPicture.h"

#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>

bool svgCanBePainted()
{
    return true;
}

// Qt writes the picture's width and height in millimetres at its own resolution, which viewers
// turn back into pixels at theirs; they are set in pixels here, so that every viewer shows the
// size asked.
bool paintSvg(const PlotPicture &picture, QByteArray *out)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(picture.width(), picture.height()));
    svg.setViewBox(QRect(0, 0, picture.width(), picture.height()));
    svg.setTitle(QStringLiteral("Velorin line log: the sample over time"));
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    picture.paint(painter);
    if (!painter.end())
        return false;
    QByteArray text = buffer.data();
    const int open = text.indexOf("<svg");
    const int close = open < 0 ? -1 : text.indexOf('>', open);
    if (close > open) {
        QByteArray head = text.mid(open, close - open);
        static const QRegularExpression size(QStringLiteral(" (width|height)=\"[^\"]*\""));
        QString fixed = QString::fromLatin1(head).remove(size);
        fixed.insert(4, QStringLiteral(" width=\"%1\" height=\"%2\"").arg(picture.width()).arg(picture.height()));
        text.replace(open, close - open, fixed.toLatin1());
    }
    *out = text;
    return true;
}
