#pragma once

// velorin.exe under Wine with its real window on a private display: started as the operator
// starts it, driven by clicks at the controls' places, looked at, and closed as a window is
// closed (WM_CLOSE), so that what the program does on its way out happens too.

#include "WineDesktop.h"
#include "WinePrefix.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryFile>

#include <functional>

// The window's title, and the message boxes' title.
inline QString windowTitle() { return QStringLiteral("Quorbex"); }
inline QString messageTitle() { return QStringLiteral("Velorin"); }

// The controls' places in the client area, at 96 dpi: the window's twips divided by 15.
namespace place {
inline QPoint middle(int left, int top, int width, int height)
{
    return QPoint((left + width / 2) / 15, (top + height / 2) / 15);
}
inline QPoint start() { return middle(360, 5640, 1095, 735); }
inline QPoint autoPolling() { return middle(1680, 5640, 975, 735); }
inline QPoint barley() { return middle(2400, 120, 1575, 975); }
inline QPoint wheat() { return middle(2400, 1200, 1575, 855); }
inline QPoint rye() { return middle(2400, 2160, 1575, 855); }
inline QPoint oats() { return middle(2400, 3120, 1575, 975); }
inline QPoint pea() { return middle(2400, 4200, 1575, 975); }
// The COM3 box's square, at its left end.
inline QPoint com3Box() { return QPoint(4440 / 15 + 7, (5760 + 255 / 2) / 15); }
// The left and the right readout, together.
inline QRect readouts() { return QRect(360 / 15, 240 / 15, (4440 + 1335 - 360) / 15, 615 / 15); }
} // namespace place

using ElexsSettings = QList<QPair<QString, QString>>;

// Waits up to timeoutMs for the window or a message box on desktop, asking noMore() between
// looks whether either can still come (the program or its starter ended, say); the title of the
// one that came up and its id, or empty ones.
QPair<QString, QString> waitForWindowOrMessage(const WineDesktop &desktop, int timeoutMs, const std::function<bool()> &noMore);

// Makes the prefix and readies it for windows on the display; empty when it is ready, else why
// not. The prefix is made without a display (WinePrefix is for console programs), and what Wine
// starts while it boots can make the prefix's desktop there, with no display, for as long as the
// server lives: every window would then fail. A server started afresh leaves the desktop to the
// first program with a window, which makes it on the display.
QString prepareForWindows(WinePrefix &prefix);

class WindowsVelorin {
public:
    WindowsVelorin(const WinePrefix &prefix, const WineDesktop &desktop) : m_prefix(prefix), m_desktop(desktop) {}
    // Closes the program if it still runs; kills it when it does not close.
    ~WindowsVelorin();
    WindowsVelorin(const WindowsVelorin &) = delete;
    WindowsVelorin &operator=(const WindowsVelorin &) = delete;

    // Starts program (a Linux path or a Windows one) under Wine with these ELEXS_* variables and
    // waits for its window. Empty when the window came up, else why not: a message box instead
    // (its text is on the screen, which is saved as failure.png beside the test), an end, or
    // nothing within the bound.
    QString start(const QString &program, const ElexsSettings &settings = {});

    bool click(const QPoint &at) const { return m_desktop.click(m_window, at); }
    QImage grab() const { return m_desktop.grab(m_window); }
    // The client area's size as X has it.
    QSize size() const { return m_desktop.geometry(m_window).size(); }
    // Whether a message box is on the screen now.
    bool showsMessage() const { return !m_desktop.windowsTitled(messageTitle()).isEmpty(); }

    // Waits until the readouts show something other than before, and the same on two looks in a
    // row (a cycle's readouts change as its samples come); that picture, or a null image.
    QImage readoutsOtherThan(const QImage &before, int timeoutMs) const;
    // Waits until the readouts show exactly this picture; false when they do not within the bound.
    bool waitForReadouts(const QImage &expected, int timeoutMs) const;

    // Closes the window as the operator closes it (Wine's taskkill posts WM_CLOSE to it) and waits
    // for the program's end; empty when it ended by itself, else why not.
    QString close();
    // What the program and Wine printed so far.
    QString output() const;

private:
    const WinePrefix &m_prefix;
    const WineDesktop &m_desktop;
    QProcess m_program;
    QTemporaryFile m_output;
    QString m_window;
};
