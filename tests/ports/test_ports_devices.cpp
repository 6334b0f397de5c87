// velorin-ports' view of the machine's serial devices, from a source of devices made up here
// (the tool's own source is libudev, which a test machine or a container cannot be made to
// show an adapter on): the listing's text, and the stable name that set writes for a device.
#include "ScopedEnv.h"
#include "TestFiles.h"
#include "serial_devices.h"
#include "set_command.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One device as a source finds it: every link the device manager made for it, by-id or not.
struct FoundDevice {
    const char *node;
    const char *driver;
    const char *usbId;
    const char *serial;
    std::vector<const char *> links;
};

std::vector<FoundDevice> g_found;
serial_devices_state g_state = SERIAL_DEVICES_LISTED;

// A source as the libudev one works: each device's fields, then each of its links.
void fakeSource(serial_devices *list)
{
    list->state = g_state;
    list->failure = g_state == SERIAL_DEVICES_UNLISTED ? EACCES : 0;
    for (const FoundDevice &found : g_found) {
        serial_device device;
        std::memset(&device, 0, sizeof device);
        std::snprintf(device.node, sizeof device.node, "%s", found.node);
        std::snprintf(device.driver, sizeof device.driver, "%s", found.driver);
        std::snprintf(device.usb_id, sizeof device.usb_id, "%s", found.usbId);
        std::snprintf(device.serial, sizeof device.serial, "%s", found.serial);
        for (const char *link : found.links)
            serial_device_add_link(&device, link);
        QCOMPARE(serial_devices_add(list, &device), 0);
    }
}

// A built-in UART and two USB adapters, found out of order, their links too.
void aMachineWithTwoAdapters()
{
    g_found = {
        {"/dev/ttyUSB10", "ftdi_sio", "0403:6001", "A50285BI",
         {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
          "/dev/serial/by-id/usb-Maker_Adapter_A50285BI-if00-port0"}},
        {"/dev/ttyS0", "serial", "", "", {}},
        {"/dev/ttyUSB2", "cp210x", "10c4:ea60", "0001",
         {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
          "/dev/serial/by-id/usb-Maker_Bridge_0001-if00-port0",
          "/dev/serial/by-id/usb-Maker_Bridge_0001-if00", "/dev/seeder"}},
    };
}

QString listingOf(serial_source source)
{
    serial_devices list;
    serial_devices_survey(source, &list);
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    print_serial_devices(out, &list);
    std::fclose(out);
    serial_devices_free(&list);
    const QString shown = QString::fromUtf8(text, static_cast<qsizetype>(size));
    std::free(text);
    return shown;
}

} // namespace

class TestPortsDevices : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        aMachineWithTwoAdapters();
        g_state = SERIAL_DEVICES_LISTED;
    }

    void listingShowsEachDeviceWithItsStableNames()
    {
        QCOMPARE(listingOf(fakeSource),
                 QStringLiteral("Serial devices:\n"
                                "  /dev/ttyS0  driver serial\n"
                                "  /dev/ttyUSB2  driver cp210x  USB 10c4:ea60  serial 0001\n"
                                "      /dev/serial/by-id/usb-Maker_Bridge_0001-if00\n"
                                "      /dev/serial/by-id/usb-Maker_Bridge_0001-if00-port0\n"
                                "  /dev/ttyUSB10  driver ftdi_sio  USB 0403:6001  serial A50285BI\n"
                                "      /dev/serial/by-id/usb-Maker_Adapter_A50285BI-if00-port0\n"));
    }

    void listingSaysWhatItCouldNotSee_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("devices");
        QTest::addColumn<QString>("shown");
        const QString noDatabase = QStringLiteral(
            "  (this machine has no udev database, as in a container: the devices are the "
            "kernel's, without their /dev/serial/by-id names)\n");
        QTest::newRow("no device") << int(SERIAL_DEVICES_LISTED) << false
                                   << QStringLiteral("Serial devices:\n  none found\n");
        QTest::newRow("no udev database")
            << int(SERIAL_DEVICES_NO_DATABASE) << true
            << QStringLiteral("Serial devices:\n  /dev/ttyS0  driver serial\n") + noDatabase;
        QTest::newRow("no udev database, no device")
            << int(SERIAL_DEVICES_NO_DATABASE) << false
            << QStringLiteral("Serial devices:\n  none found\n") + noDatabase;
        QTest::newRow("source failed") << int(SERIAL_DEVICES_UNLISTED) << false
                                       << QStringLiteral("Serial devices:\n  cannot be listed: "
                                                         "Permission denied\n");
    }
    void listingSaysWhatItCouldNotSee()
    {
        QFETCH(int, state);
        QFETCH(bool, devices);
        g_state = static_cast<serial_devices_state>(state);
        g_found = devices ? std::vector<FoundDevice>{{"/dev/ttyS0", "serial", "", "", {}}}
                          : std::vector<FoundDevice>{};
        QTEST(listingOf(fakeSource), "shown");
    }

    // The kernel's name of an adapter becomes the first of its by-id names; a name the
    // technician chose, or a device without one, is written as given.
    void setWritesTheNameThatStays_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("written");
        QTest::newRow("an adapter's kernel name")
            << "/dev/ttyUSB2" << "/dev/serial/by-id/usb-Maker_Bridge_0001-if00";
        QTest::newRow("the other adapter")
            << "/dev/ttyUSB10" << "/dev/serial/by-id/usb-Maker_Adapter_A50285BI-if00-port0";
        QTest::newRow("a by-path name is kept")
            << "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"
            << "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";
        QTest::newRow("a rule's own name is kept") << "/dev/seeder" << "/dev/seeder";
        QTest::newRow("a UART has no by-id name") << "/dev/ttyS0" << "/dev/ttyS0";
        QTest::newRow("not a device found") << "/dev/ttyUSB7" << "/dev/ttyUSB7";
    }
    void setWritesTheNameThatStays()
    {
        QFETCH(QString, given);
        QFETCH(QString, written);
        QTemporaryDir folder;
        ScopedEnv config("XDG_CONFIG_HOME", folder.filePath("config").toLocal8Bit());
        ScopedEnv system("ELEXS_SYSTEM_DIR_FOR_TESTS", folder.filePath("etc").toLocal8Bit());
        ScopedEnv variable("ELEXS_COM4", QByteArray());
        QCOMPARE(set_port(4, given.toLocal8Bit().constData(), 0, 0, 0, fakeSource), 0);
        std::fflush(stdout);
        QVERIFY(fileLines(folder.filePath("config/elexs/ports")).endsWith("COM4 " + written));
    }
};

QTEST_GUILESS_MAIN(TestPortsDevices)
#include "test_ports_devices.moc"
