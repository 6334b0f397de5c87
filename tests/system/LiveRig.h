#pragma once

// The whole program stack on a live line: the real window on the offscreen platform, the real
// serial-link library loaded by name as the program loads it, and simulated devices on
// pseudo-terminals that the library reaches as COM4 and COM3.

#include "DeviceProtocol.h"
#include "DeviceSimulator.h"
#include "DeviceTraffic.h"
#include "ElexsLibrary.h"
#include "StartUp.h"
#include "ComCheckBox.h"
#include "ScopedEnv.h"
#include "Velorin.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

class LiveRig {
    // First, so that it goes last: the devices' links live in it.
    QTemporaryDir m_folder;
    // The two ports as the rig maps them, put back as they were when it goes.
    ScopedEnv m_com4Path{"ELEXS_COM4", m_folder.filePath(QStringLiteral("COM4")).toLocal8Bit()};
    ScopedEnv m_com3Path{"ELEXS_COM3", m_folder.filePath(QStringLiteral("COM3")).toLocal8Bit()};

public:
    // Which ports have a device behind them; the others point at a path where nothing is.
    LiveRig(bool deviceOnCom4 = true, bool deviceOnCom3 = false)
    {
        if (deviceOnCom4)
            com4 = std::make_unique<devsim::DeviceSimulator>(m_folder.filePath(QStringLiteral("COM4")).toStdString());
        if (deviceOnCom3)
            com3 = std::make_unique<devsim::DeviceSimulator>(m_folder.filePath(QStringLiteral("COM3")).toStdString());
    }

    ~LiveRig()
    {
        // The window closes the port before the devices go away.
        window.reset();
    }

    // Creates the window and runs its start-up as the program does: load, then show.
    Velorin &start()
    {
        window = startVelorin(link, [this](const QString &text) { messages << text; });
        return *window;
    }

    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    QString folderPath(const QString &name) const { return m_folder.filePath(name); }

    std::unique_ptr<devsim::DeviceSimulator> com4;
    std::unique_ptr<devsim::DeviceSimulator> com3;
    ElexsLibrary link;
    std::unique_ptr<Velorin> window;
    QStringList messages;
};

// One crop command as the device receives it: the crop's code kCropRepeatCount times, then
// CMD_BURST.
constexpr std::size_t kCropCommandByteCount = kCropRepeatCount + 1;

inline std::vector<uint8_t> cropCommandBytes(CropCode code)
{
    std::vector<uint8_t> bytes(kCropCommandByteCount, uint8_t(code));
    bytes.back() = CMD_BURST;
    return bytes;
}

// Waits until the device has received count bytes and gives them.
inline std::vector<uint8_t> receivedOnce(devsim::DeviceSimulator &device, std::size_t count)
{
    device.waitForReceived(count, std::chrono::seconds(5));
    return device.receivedValues();
}
