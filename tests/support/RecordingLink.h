#pragma once

#include "SerialLink.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

// A serial link that records every call, for the call orders the line cannot show (TIMEINIT,
// DELAY) and for states that are hard to reach with a real device. Each call is logged as the
// library's trace would name it: "OPENCOM COM4:38400,N,8,2", "SENDBYTE 1", "READBYTE",
// "DELAY 200", "TIMEINIT", "CLOSECOM".
class RecordingLink final : public SerialLink {
public:
    // What openCom gives, per port name ("COM4", "COM3"); ports not listed give 0.
    QStringList openablePorts = {QStringLiteral("COM4")};
    // Values handed out by readByte, in order; when they run out, readByte gives -1.
    std::deque<int16_t> pendingReads;
    // Runs inside every call after it is logged, e.g. to look at the window mid-exchange.
    std::function<void(const QString &call)> onCall;

    QStringList calls;

    int16_t openCom(const char *mode) override
    {
        const QString text = QString::fromLatin1(mode);
        log(QStringLiteral("OPENCOM ") + text);
        return openablePorts.contains(text.section(QLatin1Char(':'), 0, 0)) ? 1 : 0;
    }
    void closeCom() override { log(QStringLiteral("CLOSECOM")); }
    void sendByte(int16_t value) override { log(QStringLiteral("SENDBYTE %1").arg(value)); }
    int16_t readByte() override
    {
        log(QStringLiteral("READBYTE"));
        if (pendingReads.empty())
            return -1;
        const int16_t value = pendingReads.front();
        pendingReads.pop_front();
        return value;
    }
    void delay(double milliseconds) override { log(QStringLiteral("DELAY %1").arg(milliseconds)); }
    void timeInit() override { log(QStringLiteral("TIMEINIT")); }

private:
    void log(const QString &call)
    {
        calls << call;
        if (onCall)
            onCall(call);
    }
};
