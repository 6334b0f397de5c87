#pragma once

#include <QString>

#include <optional>

// A colour for the trace area, as red, green and blue.
struct TraceColour {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// The trace area as the measuring code draws on it, in its logical coordinates: 15.23941 wide,
// 15 high, origin at the top left, y down. Whatever falls outside is cut off.
class TraceSurface {
public:
    virtual ~TraceSurface() = default;
    virtual void clear() = 0;
    // No colour: the area's foreground colour.
    virtual void drawLine(float x1, float y1, float x2, float y2,
                          std::optional<TraceColour> colour = std::nullopt) = 0;
};

enum class Readout { Left, Right };

class Readouts {
public:
    virtual ~Readouts() = default;
    virtual void setReadout(Readout which, const QString &text) = 0;
};

// The poll timer: enabling it switches automatic polling on; nothing switches it off.
class PollTimer {
public:
    virtual ~PollTimer() = default;
    virtual void enable() = 0;
};
