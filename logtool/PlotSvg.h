// plot's SVG picture, painted by Qt's SVG module (PlotSvg.cpp). A Windows build made without that
// module (cmake/WindowsBuild.cmake) has PlotSvgMissing.cpp instead, and draws PNG only.
#pragma once

#include <QByteArray>

class PlotPicture;

// Whether this build paints SVG at all.
bool svgCanBePainted();

// The picture as an SVG document into out; false when it cannot be painted.
bool paintSvg(const PlotPicture &picture, QByteArray *out);
