// Which USB adapter a lost line may be reopened on: the kernel gives the next adapter plugged in
// the node of the one pulled, so the node says nothing, and only the vendor, product and serial
// number that sysfs lists for the adapter tell it. The library's look at sysfs, run on a folder
// laid out as sysfs is, with /dev/null standing for the adapter's node (a character device that
// is not a pseudo-terminal), and adapters plugged in behind it as the test likes.
#include "device_identity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const char kNode[] = "/dev/null";

struct Adapter {
    QString usbPort; // where it is plugged in, e.g. "1-2"
    QString vendor;
    QString product;
    QString serial; // empty: the adapter has none
};

// A sysfs of one USB bus whose serial adapters all come to kNode's number, as the kernel gives a
// freed number to the next device.
class FakeSysfs {
public:
    FakeSysfs() : m_root(QDir(m_folder.path()).canonicalPath())
    {
        struct stat node;
        if (::stat(kNode, &node) == 0)
            m_charLink = m_root + QStringLiteral("/dev/char/%1:%2/device").arg(major(node.st_rdev)).arg(minor(node.st_rdev));
    }
    QByteArray root() const { return QFile::encodeName(m_root); }

    // The adapter plugged in: its USB device with its attributes, its interface and its tty.
    bool plugIn(const Adapter &adapter)
    {
        const QString usb = m_root + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/") + adapter.usbPort;
        QDir(usb).removeRecursively(); // what was plugged in there before
        QStringList attributes{QStringLiteral("idVendor"), adapter.vendor, QStringLiteral("idProduct"), adapter.product};
        if (!adapter.serial.isEmpty())
            attributes << QStringLiteral("serial") << adapter.serial;
        return pointNodeAt(usb + QLatin1Char('/') + adapter.usbPort + QStringLiteral(":1.0/ttyUSB0"), usb, attributes);
    }
    // A port on the board (no USB device above it) at the same number.
    bool plugInBoardPort()
    {
        return pointNodeAt(m_root + QStringLiteral("/devices/platform/serial8250/tty/ttyS0"), {}, {});
    }

private:
    // attributes: name, value, name, value, ... written into attributeFolder.
    bool pointNodeAt(const QString &ttyFolder, const QString &attributeFolder, const QStringList &attributes)
    {
        if (m_charLink.isEmpty() || !QDir().mkpath(ttyFolder) || !QDir().mkpath(QFileInfo(m_charLink).path()))
            return false;
        for (qsizetype i = 0; i + 1 < attributes.size(); i += 2) {
            QFile file(attributeFolder + QLatin1Char('/') + attributes[i]);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(attributes[i + 1].toUtf8() + '\n') < 0)
                return false;
        }
        QFile::remove(m_charLink);
        return QFile::link(ttyFolder, m_charLink);
    }

    QTemporaryDir m_folder;
    QString m_root;
    QString m_charLink;
};

const Adapter kLost{QStringLiteral("1-2"), QStringLiteral("0403"), QStringLiteral("6001"), QStringLiteral("A10K2R7Q")};

} // namespace

Q_DECLARE_METATYPE(Adapter)

class TestElexsDeviceIdentity : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sysfs = std::make_unique<FakeSysfs>();
        m_fd = ::open(kNode, O_RDWR | O_CLOEXEC);
        QVERIFY(m_fd >= 0);
    }
    void cleanup()
    {
        ::close(m_fd);
        m_sysfs.reset();
    }

    // The adapter the port was opened on is known by what sysfs lists for it; whatever comes to
    // its node later is reopened only when it lists the same, wherever it was plugged in.
    void onlyTheSameAdapterIsReopened_data()
    {
        QTest::addColumn<Adapter>("now");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("why");
        QTest::newRow("the same adapter, in the same socket") << kLost << true << QString();
        QTest::newRow("the same adapter, in another socket")
            << Adapter{QStringLiteral("1-4"), kLost.vendor, kLost.product, kLost.serial} << true << QString();
        QTest::newRow("another adapter of the same kind")
            << Adapter{kLost.usbPort, kLost.vendor, kLost.product, QStringLiteral("A10K2R7R")} << false
            << QStringLiteral("the USB adapter there now (0403:6001 A10K2R7R) is not the one lost (0403:6001 A10K2R7Q)");
        QTest::newRow("another product of the same maker")
            << Adapter{QStringLiteral("1-3"), kLost.vendor, QStringLiteral("6015"), kLost.serial} << false
            << QStringLiteral("the USB adapter there now (0403:6015 A10K2R7Q) is not the one lost (0403:6001 A10K2R7Q)");
        QTest::newRow("another maker")
            << Adapter{QStringLiteral("1-3"), QStringLiteral("067b"), kLost.product, kLost.serial} << false
            << QStringLiteral("the USB adapter there now (067b:6001 A10K2R7Q) is not the one lost (0403:6001 A10K2R7Q)");
        QTest::newRow("an adapter without a serial number")
            << Adapter{kLost.usbPort, kLost.vendor, kLost.product, QString()} << false
            << QStringLiteral("the USB adapter there now (0403:6001 (no serial number)) is not the one lost (0403:6001 A10K2R7Q)");
    }
    void onlyTheSameAdapterIsReopened()
    {
        QFETCH(Adapter, now);
        QFETCH(bool, same);
        QFETCH(QString, why);
        QVERIFY(m_sysfs->plugIn(kLost));
        elexs_device_identity lost;
        QCOMPARE(elexs_identify_device_under(m_sysfs->root().constData(), kNode, m_fd, &lost), 0);
        QCOMPARE(lost.kind, ELEXS_DEVICE_USB);
        QCOMPARE(QString::fromUtf8(lost.usb), QStringLiteral("0403:6001 A10K2R7Q"));

        QVERIFY(m_sysfs->plugIn(now));
        // Looked at before the open, and compared again once it is open.
        char told[256];
        QCOMPARE(elexs_same_device_under(m_sysfs->root().constData(), &lost, kNode, told, sizeof told), same ? 1 : 0);
        QCOMPARE(QString::fromUtf8(told), why);
        elexs_device_identity opened;
        QCOMPARE(elexs_identify_device_under(m_sysfs->root().constData(), kNode, m_fd, &opened), 0);
        QCOMPARE(elexs_identity_matches(&lost, &opened) != 0, same);
    }

    // A port on the board that took the lost adapter's number is not it either.
    void boardPortAtTheAdaptersNodeIsNotReopened()
    {
        QVERIFY(m_sysfs->plugIn(kLost));
        elexs_device_identity lost;
        QCOMPARE(elexs_identify_device_under(m_sysfs->root().constData(), kNode, m_fd, &lost), 0);
        QVERIFY(m_sysfs->plugInBoardPort());
        char told[256];
        QCOMPARE(elexs_same_device_under(m_sysfs->root().constData(), &lost, kNode, told, sizeof told), 0);
        QCOMPARE(QString::fromUtf8(told), QStringLiteral("the device there now is not the USB adapter 0403:6001 A10K2R7Q"));
        elexs_device_identity opened;
        QCOMPARE(elexs_identify_device_under(m_sysfs->root().constData(), kNode, m_fd, &opened), 0);
        QCOMPARE(opened.kind, ELEXS_DEVICE_NODE);
        QVERIFY(!elexs_identity_matches(&lost, &opened));
    }

private:
    std::unique_ptr<FakeSysfs> m_sysfs;
    int m_fd = -1;
};

QTEST_GUILESS_MAIN(TestElexsDeviceIdentity)
#include "test_elexs_device_identity.moc"
