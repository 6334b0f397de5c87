#pragma once

// A private X display (Xvfb) for the Windows program's real window under Wine, and what a test
// does there as an operator would: find a window by its title, click in it, look at it.
// Clicks go by the client area's coordinates: Wine gives each top-level window an X window of
// exactly its client area (713 x 433 for the program's), with no window manager to move it.

#include <QImage>
#include <QPair>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

class WineDesktop {
public:
    WineDesktop() = default;
    // Ends the display's server.
    ~WineDesktop();
    WineDesktop(const WineDesktop &) = delete;
    WineDesktop &operator=(const WineDesktop &) = delete;

    // Starts Xvfb on a display number no other server holds (it picks one itself); empty when it
    // runs, else why not.
    QString start();
    // ":N".
    QString display() const { return m_display; }
    // The environment with DISPLAY set to this display.
    QProcessEnvironment withDisplay(QProcessEnvironment environment) const;

    // The X windows on the screen whose title is exactly title; none: empty.
    QStringList windowsTitled(const QString &title) const;
    // Waits up to timeoutMs for a window with one of these titles; gives its title and id, or
    // empty ones.
    QPair<QString, QString> waitForWindow(const QStringList &titles, int timeoutMs) const;
    // The window's place and size on the screen; empty when xdotool cannot tell.
    QRect geometry(const QString &window) const;
    // A left click at this point of the window's client area; false when xdotool fails.
    bool click(const QString &window, const QPoint &at) const;
    // A key pressed in the window, by xdotool's name for it ("Return"); false when xdotool fails.
    bool press(const QString &window, const QString &key) const;
    // The window's client area as it is on the screen now; null when it cannot be taken.
    QImage grab(const QString &window) const;
    // The whole screen, for a test to save what it saw when a check fails.
    QImage grabScreen() const;

private:
    // Runs a tool of the display (xdotool, import) to its end; false when it fails.
    bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) const;

    QProcess m_server;
    QString m_display;
};

// The part of the window a rectangle in its client area shows, compared pixel for pixel: the
// same text drawn twice by the same program gives the same pixels.
inline QImage part(const QImage &window, const QRect &area)
{
    return window.copy(area).convertToFormat(QImage::Format_RGB32);
}
