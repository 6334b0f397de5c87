#pragma once

#include "MeasureSurfaces.h"

#include <QImage>
#include <QWidget>

// The trace area Picture1: white inside a thin sunken frame, drawn on in logical coordinates
// 15.23941 wide and 15 high, origin top left, y down, spanning the inside whatever its size in
// pixels. Lines are solid, one pixel wide and not smoothed; what falls outside is cut off.
//
// Everything is drawn into an image of the inside and a repaint shows that image, so a window
// moving across the area never wipes the trace.
class TraceArea final : public QWidget, public TraceSurface {
    Q_OBJECT

public:
    // The width is held in single precision, as the drawing code gives its coordinates.
    static constexpr float kLogicalWidth = 15.23941f;
    static constexpr float kLogicalHeight = 15.0f;
    static constexpr int kFrameWidth = 2;

    explicit TraceArea(QWidget *parent = nullptr);

    void clear() override;
    void drawLine(float x1, float y1, float x2, float y2,
                  std::optional<TraceColour> colour = std::nullopt) override;

    // The inside, where the logical coordinates lie, in the widget's own pixels.
    QRect insideRect() const;
    // What is drawn on the inside, one image pixel per screen pixel.
    QImage drawing();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Keeps the image the size of the inside, holding on to what is drawn.
    void fitImageToInside();

    QImage m_image;
};
