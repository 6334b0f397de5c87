/*
 * Drives the real window for the bench, with a stopwatch between it and the library. A read arms
 * the stopwatch and the next send, delay or timeInit disarms it, so only a CMD_ACK sent while it
 * is armed yields a work time. The constructor sets the port variables before it starts the
 * window, and throws unless COM4 came up checked without a message.
 */
#include "BenchWindow.h"

#include "DeviceProtocol.h"
#include "PortSelection.h"
#include "StartUp.h"

#include <QCoreApplication>

#include <stdexcept>

void TimedLink::sendByte(int16_t value)
{
    // Once the reserved 1 << 14 = 16384 times are noted, further ones are dropped, so push_back
    // never reallocates inside a measured cycle.
    if (m_afterRead && value == CMD_ACK && m_workUs.size() < m_workUs.capacity())
        m_workUs.push_back(std::chrono::duration<double, std::micro>(
                               std::chrono::steady_clock::now() - m_readReturned).count());
    m_afterRead = false;
    m_real.sendByte(value);
}

int16_t TimedLink::readByte()
{
    const int16_t value = m_real.readByte();
    m_readReturned = std::chrono::steady_clock::now();
    m_afterRead = true;
    return value;
}

void TimedLink::delay(double milliseconds)
{
    m_afterRead = false;
    const auto asked = std::chrono::steady_clock::now();
    m_real.delay(milliseconds);
    m_lastDelayMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
}

std::vector<double> TimedLink::takeWorkUs()
{
    // Copied, not moved, because clear() keeps the capacity that sendByte checks before it notes a
    // time.
    std::vector<double> taken = m_workUs;
    m_workUs.clear();
    return taken;
}

BenchWindow::BenchWindow(const std::string &com4Path, const std::string &com3Path)
    : m_com4Variable("ELEXS_COM4", QByteArray::fromStdString(com4Path)),
      m_com3Variable("ELEXS_COM3", QByteArray::fromStdString(com3Path)), m_com4Path(com4Path)
{
    // A modal box would wait for a click that never comes; the text is kept instead.
    m_window = startVelorin(m_link, [this](const QString &text) { m_messages << text; });
    settle();
    if (!m_messages.isEmpty() || !m_window->com4Box()->isChecked())
        throw std::runtime_error("the window did not open COM4 (" + com4Path + "): " +
                                 m_messages.join(QStringLiteral("; ")).toStdString());
}

BenchWindow::~BenchWindow()
{
    // The window closes the port while the library is still loaded.
    m_window.reset();
}

void BenchWindow::reclaimPort()
{
    if (m_link.openCom(kStartUpModeCom4) == 0)
        throw std::runtime_error("the window's COM4 (" + m_com4Path + ") did not open again");
}

void BenchWindow::settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
