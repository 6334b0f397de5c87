#pragma once

#include "DeviceProtocol.h"
#include "MeasureSurfaces.h"
#include "Samples.h"
#include "SerialLink.h"

// The measuring side of the window: the Start cycle, automatic polling, the crop commands and
// the display refresh that ends each of them. Everything runs on the caller's thread and holds it
// until the exchange is over, so the bytes of two exchanges never interleave on the line.
class Measurement {
public:
    Measurement(SerialLink &link, TraceSurface &trace, Readouts &readouts, PollTimer &timer);

    // Start: the start exchange, each sample drawn and shown doubled in the left readout, then RefreshTrace.
    void runStartCycle();
    // Auto: enables the poll timer and nothing else.
    void switchPollingOn();
    // A crop button: polling on, the crop exchange, then RefreshTrace.
    void runCropCommand(CropCode code);
    // Clears the area, draws the grid, then the burst exchange drawn and shown in both readouts.
    void RefreshTrace();

    const Samples &samples() const { return m_samples; }

private:
    void drawGrid();
    // Stores a value read at position and draws the segment to it from the run's previous one;
    // firstPosition is where the run starts. Sample v is drawn at y = offset - v.
    void storeAndTrace(int position, int16_t value, int offset, int firstPosition);

    SerialLink &m_link;
    TraceSurface &m_trace;
    Readouts &m_readouts;
    PollTimer &m_timer;
    Samples m_samples;
};
