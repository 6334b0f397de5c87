#include "TraceArea.h"

#include <QPainter>
#include <QPen>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace {

// Cuts the segment (x1, y1)-(x2, y2) to the rectangle [left, right] x [top, bottom]
// (Liang-Barsky). False when nothing of it lies inside. Lines far outside the area are common
// (most of the grid is laid out for a wider range) and values from the line are not bounded,
// so the painter is never handed coordinates far beyond the image.
bool clipSegment(double &x1, double &y1, double &x2, double &y2,
                 double left, double top, double right, double bottom)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double enter = 0.0;
    double leave = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        if (enter > leave)
            return false;
    }
    const double startX = x1 + enter * dx;
    const double startY = y1 + enter * dy;
    x2 = x1 + leave * dx;
    y2 = y1 + leave * dy;
    x1 = startX;
    y1 = startY;
    return true;
}

} // namespace

TraceArea::TraceArea(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The image covers the inside and the frame is drawn whole, so nothing underneath shows.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect TraceArea::insideRect() const
{
    return rect().adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
}

void TraceArea::fitImageToInside()
{
    const QSize inside = insideRect().size().expandedTo(QSize(0, 0));
    if (m_image.size() == inside)
        return;
    QImage resized(inside, QImage::Format_RGB32);
    resized.fill(Qt::white);
    if (!m_image.isNull() && !resized.isNull()) {
        QPainter painter(&resized);
        painter.drawImage(0, 0, m_image);
    }
    m_image = resized;
}

QImage TraceArea::drawing()
{
    fitImageToInside();
    return m_image;
}

void TraceArea::clear()
{
    fitImageToInside();
    m_image.fill(Qt::white);
    update();
}

void TraceArea::drawLine(float x1, float y1, float x2, float y2, std::optional<TraceColour> colour)
{
    fitImageToInside();
    if (m_image.isNull())
        return;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;

    const double width = m_image.width();
    const double height = m_image.height();
    const double scaleX = width / double(kLogicalWidth);
    const double scaleY = height / double(kLogicalHeight);
    double px1 = x1 * scaleX;
    double py1 = y1 * scaleY;
    double px2 = x2 * scaleX;
    double py2 = y2 * scaleY;
    // A pixel's margin round the image, so that the painter's own cut at the image's edge decides
    // which edge pixels a line touches.
    if (!clipSegment(px1, py1, px2, py2, -1.0, -1.0, width + 1.0, height + 1.0))
        return;

    const QColor penColour = colour ? QColor(colour->red, colour->green, colour->blue)
                                    : palette().color(QPalette::ButtonText);
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(penColour, 1, Qt::SolidLine));
    painter.drawLine(QLineF(px1, py1, px2, py2));
    painter.end();
    update(insideRect());
}

void TraceArea::paintEvent(QPaintEvent *)
{
    fitImageToInside();
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), /*sunken=*/true);
    painter.drawImage(insideRect().topLeft(), m_image);
}
