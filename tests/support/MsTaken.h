#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

// How long the call held the thread, in milliseconds.
inline qint64 msTaken(const std::function<void()> &call)
{
    QElapsedTimer clock;
    clock.start();
    call();
    return clock.elapsed();
}
