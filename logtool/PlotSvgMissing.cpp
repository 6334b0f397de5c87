// A build without Qt's SVG module: plot refuses .svg before reading anything.
#include "PlotSvg.h"

bool svgCanBePainted()
{
    return false;
}

bool paintSvg(const PlotPicture &, QByteArray *)
{
    return false;
}
