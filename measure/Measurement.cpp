#include "Measurement.h"

#include "ReadoutFormat.h"

namespace {

// Sample value v is drawn at y = offset - v: 0 on the grid's bottom line, larger values higher.
constexpr int kStartTraceOffset = 270;
constexpr int kBurstTraceOffset = 260;

const TraceColour kGridGreen{0, 255, 0};

} // namespace

Measurement::Measurement(SerialLink &link, TraceSurface &trace, Readouts &readouts, PollTimer &timer)
    : m_link(link), m_trace(trace), m_readouts(readouts), m_timer(timer)
{
}

void Measurement::runStartCycle()
{
    runStartExchange(m_link, [this](int position, int16_t value) {
        storeAndTrace(position, value, kStartTraceOffset, 0);
        m_readouts.setReadout(Readout::Left, readoutText(Readout::Left, m_samples[position]));
    });
    RefreshTrace();
}

void Measurement::storeAndTrace(int position, int16_t value, int offset, int firstPosition)
{
    m_samples.store(position, value);
    // Each segment joins two samples of this run, drawn as soon as the later one is in; the
    // run's first sample has no segment yet.
    if (position > firstPosition) {
        m_trace.drawLine(float(position - 1), float(offset - m_samples[position - 1]),
                         float(position), float(offset - m_samples[position]));
    }
}

void Measurement::switchPollingOn()
{
    m_timer.enable();
}

void Measurement::runCropCommand(CropCode code)
{
    m_timer.enable();
    runCropExchange(m_link, code);
    RefreshTrace();
}

void Measurement::drawGrid()
{
    // Drawn in full though only x = 0 and y = 10 fall inside the visible area: the grid is laid
    // out for the device's whole range.
    for (int i = 0; i <= 20; ++i)
        m_trace.drawLine(float(25 * i), 260.0f, float(25 * i), 0.0f, kGridGreen);
    for (int i = 1; i <= 4; ++i)
        m_trace.drawLine(float(125 * i), 260.0f, float(125 * i), 0.0f);
    for (int i = 1; i <= 10; ++i)
        m_trace.drawLine(500.0f, float(25 * i + 10), 0.0f, float(25 * i + 10), kGridGreen);
    for (int i = 0; i <= 2; ++i)
        m_trace.drawLine(500.0f, float(125 * i + 10), 0.0f, float(125 * i + 10));
}

void Measurement::RefreshTrace()
{
    m_trace.clear();
    drawGrid();
    runBurstExchange(m_link, [this](int position, int16_t value) {
        storeAndTrace(position, value, kBurstTraceOffset, 1);
        m_readouts.setReadout(Readout::Left, readoutText(Readout::Left, m_samples[position]));
        m_readouts.setReadout(Readout::Right, readoutText(Readout::Right, m_samples[position]));
    });
}
