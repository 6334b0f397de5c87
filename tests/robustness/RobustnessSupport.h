#pragma once

// What the robustness tests share: how long a handling held the window, what the process holds
// (descriptors, resident memory), what the device's log is made of, and where the real program
// is, to run it as a second process (ChildProgram) beside the test's own window.

#include "ChildProgram.h"
#include "LiveRig.h"
#include "MsTaken.h"
#include "OpenDescriptors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

// Under AddressSanitizer freed memory sits in a quarantine of up to 256 MB, so resident memory
// grows with every allocation whether or not anything leaks; there LeakSanitizer watches for
// leaks instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentMemoryIsMeaningful = false;
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif

// The process's resident memory (VmRSS) in KiB; -1 if it cannot be read.
inline long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// What the device's log is made of, when it holds nothing but whole exchanges.
struct ExchangeCounts {
    int startCycles = 0;  // startCycleBytes()
    int cropCommands = 0; // cropCommandBytes(code)
};

// Splits the bytes the device received into Start cycles and crop commands, each with the
// burst request that ends it; false when anything else is in the log or one is cut short.
inline bool splitIntoExchanges(const std::vector<uint8_t> &log, ExchangeCounts &counts)
{
    const auto holdsAt = [&log](std::size_t at, const std::vector<uint8_t> &exchange) {
        return at + exchange.size() <= log.size()
            && std::equal(exchange.begin(), exchange.end(), log.begin() + std::ptrdiff_t(at));
    };
    const std::vector<uint8_t> startCycle = startCycleBytes();
    std::size_t at = 0;
    while (at < log.size()) {
        const uint8_t first = log[at];
        if (holdsAt(at, startCycle)) {
            ++counts.startCycles;
            at += startCycle.size();
            continue;
        }
        bool crop = false;
        for (CropCode code : {CROP_BARLEY, CROP_WHEAT, CROP_RYE, CROP_OATS, CROP_PEA})
            crop = crop || (first == code && holdsAt(at, cropCommandBytes(code)));
        if (!crop)
            return false;
        ++counts.cropCommands;
        at += kCropCommandByteCount;
    }
    return true;
}

// Presses the five crop buttons in turn, n presses in all. Every 100 presses the window gets to
// serve its events (paint, and run a Start cycle when the poll timer is due, as between an
// operator's presses); then the device's log must hold exactly the exchanges run since the last
// look, in order and whole; then its records of what it received and sent are cleared, so that
// they do not grow with the run. False as soon as the log holds anything else.
inline bool pressCropButtons(LiveRig &rig, int presses, ExchangeCounts &counts)
{
    Velorin &w = *rig.window;
    int ticks = 0;
    const QMetaObject::Connection counting =
        QObject::connect(w.pollTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
    QPushButton *const crops[] = {w.cropButton(CROP_BARLEY), w.cropButton(CROP_WHEAT), w.cropButton(CROP_RYE),
                                  w.cropButton(CROP_OATS), w.cropButton(CROP_PEA)};
    bool whole = true;
    int cropsSinceLook = 0;
    for (int i = 0; i < presses && whole; ++i) {
        rig.click(crops[i % 5]);
        ++cropsSinceLook;
        if (i % 100 != 99 && i != presses - 1)
            continue;
        ticks = 0;
        QCoreApplication::processEvents();
        // The reads may have been served by stray bytes before the device took in the last of
        // what was sent; it catches up.
        const std::size_t sent = kCropCommandByteCount * std::size_t(cropsSinceLook)
                               + kStartCycleByteCount * std::size_t(ticks);
        rig.com4->waitForReceived(sent, std::chrono::seconds(5));
        ExchangeCounts seen;
        whole = splitIntoExchanges(rig.com4->receivedValues(), seen)
                && seen.cropCommands == cropsSinceLook && seen.startCycles == ticks;
        counts.cropCommands += seen.cropCommands;
        counts.startCycles += seen.startCycles;
        rig.com4->clearReceived();
        rig.com4->clearSent();
        cropsSinceLook = 0;
    }
    QObject::disconnect(counting);
    return whole;
}

// The real program, from the build's bin/ folder, where the tests live too.
inline QString velorinPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velorin"));
}
