// What the readouts show under Auto on a line that carries more or later bytes than asked: a
// device held up twice in one Start cycle, an adapter that echoes every command. Every text the
// left and right readouts are given is the device's own answer at the place just read (from the
// simulator's log of what it sent) or "no answer", never another place's or cycle's value.
#include "CapturedStderr.h"
#include "DeviceProtocol.h"
#include "DeviceSimulator.h"
#include "DeviceTraffic.h"
#include "ElexsLibrary.h"
#include "ScopedEnv.h"
#include "StartUp.h"
#include "Velorin.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The program's link, passed through, noting what the readouts show after each read: the window
// sets them between a read and its next call on the line.
class WatchingLink final : public SerialLink {
public:
    struct Shown {
        int cycle;    // from 1, as the device numbers its start exchanges 2 * cycle - 1
        int read;     // 0..22 the start exchange, 23..42 the burst
        QString left, right;
    };

    explicit WatchingLink(SerialLink &inner) : m_inner(inner) {}

    int16_t openCom(const char *mode) override { note(); return m_inner.openCom(mode); }
    void closeCom() override { note(); m_inner.closeCom(); }
    void sendByte(int16_t value) override { note(); m_inner.sendByte(value); }
    int16_t readByte() override
    {
        note();
        const int16_t value = m_inner.readByte();
        ++m_read;
        m_noted = false;
        return value;
    }
    void delay(double milliseconds) override { note(); m_inner.delay(milliseconds); }
    void timeInit() override
    {
        note();
        ++m_cycle;
        m_read = -1;
        m_inner.timeInit();
    }

    // Called after the last read of a cycle too, when the window is back in its event loop.
    void note()
    {
        if (window && m_cycle > 0 && m_read >= 0 && !m_noted)
            shown.append({m_cycle, m_read, window->leftReadout()->text(), window->rightReadout()->text()});
        m_noted = true;
    }

    Velorin *window = nullptr;
    QList<Shown> shown;
    int cycles() const { return m_cycle; }

private:
    SerialLink &m_inner;
    int m_cycle = 0;
    int m_read = -1;
    bool m_noted = true; // what the last read showed
};

// The device's answer at each read of the Start cycle whose start exchange has that number.
QList<int> cycleAnswers(const std::vector<devsim::SentByte> &sent, int startExchange)
{
    QList<int> answers(kStartCycleSampleCount, -1);
    for (const devsim::SentByte &byte : sent) {
        if (byte.exchange == startExchange && byte.position >= 0 && byte.position < kStartSampleCount)
            answers[byte.position] = byte.value;
        else if (byte.exchange == startExchange + 1 && byte.position >= 0 && byte.position < kBurstSampleCount)
            answers[kStartSampleCount + byte.position] = byte.value;
    }
    return answers;
}

QString readout(int value) { return QString::number(value, 'f', 3); }

// The readouts that showed something else than the answer just read or "no answer".
QStringList foreignReadouts(const QList<WatchingLink::Shown> &shown, const std::vector<devsim::SentByte> &sent)
{
    QStringList wrong;
    for (const WatchingLink::Shown &s : shown) {
        const int answer = cycleAnswers(sent, 2 * s.cycle - 1).value(s.read, -1);
        const bool leftOwn = s.left == readout(2 * answer) || s.left == readout(-2);
        const bool inBurst = s.read >= kStartSampleCount;
        const bool rightOwn = !inBurst || s.right == readout(answer) || s.right == readout(-1);
        if (!leftOwn || !rightOwn)
            wrong << QStringLiteral("cycle %1, read %2: %3/%4 where the device sent %5")
                         .arg(s.cycle).arg(s.read).arg(s.left, s.right).arg(answer);
    }
    return wrong;
}

} // namespace

class ForeignValuesLiveTest : public QObject {
    Q_OBJECT

private slots:
    void autoShowsNoValueTheDeviceDidNotSend_data()
    {
        QTest::addColumn<bool>("echo");
        QTest::newRow("a device held up twice") << false;
        QTest::newRow("an echoing adapter") << true;
    }
    void autoShowsNoValueTheDeviceDidNotSend()
    {
        QFETCH(bool, echo);
        QTemporaryDir folder;
        ScopedEnv com4("ELEXS_COM4", folder.filePath(QStringLiteral("COM4")).toLocal8Bit());
        ScopedEnv com3("ELEXS_COM3", folder.filePath(QStringLiteral("COM3")).toLocal8Bit());
        ScopedEnv wait("ELEXS_READ_TIMEOUT_MS", QByteArray());
        devsim::DeviceSimulator device(folder.filePath(QStringLiteral("COM4")).toStdString());
        std::vector<uint8_t> values;
        for (int i = 0; i < 5 * kStartCycleSampleCount; ++i)
            values.push_back(uint8_t(5 + i));
        device.useValues(values);
        CapturedStderr err;
        ElexsLibrary library;
        WatchingLink link(library);
        {
            std::unique_ptr<Velorin> window = startVelorin(link, [](const QString &) {});
            link.window = window.get();
            QVERIFY(device.waitForSlaveOpen(true, 2s));
            if (echo) {
                device.setEcho(true);
            } else {
                device.answerOneStartSampleLate(5, 200ms);
                device.answerStartSampleLateToo(12, 550ms);
            }
            QObject::connect(window->pollTimer(), &QTimer::timeout, window.get(), [&] { link.note(); });
            QTest::mouseClick(window->autoButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(link.cycles() >= 6, 10000);
            window->pollTimer()->stop();
            link.note();
            link.window = nullptr;
        }
        waitUntilQuiet(device);
        const QStringList wrong = foreignReadouts(link.shown, device.sent());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QVERIFY(link.shown.size() >= 5 * kStartCycleSampleCount);
        const QString told = err.text();
        QCOMPARE(told.count(QStringLiteral("the line carries bytes nobody asked for")), echo ? 1 : 0);
        if (!echo) {
            // The device has caught up by the third cycle: it shows the device's last sample.
            const WatchingLink::Shown last = link.shown.last();
            QCOMPARE(last.right, readout(cycleAnswers(device.sent(), 2 * last.cycle - 1).last()));
        }
    }
};

QTEST_MAIN(ForeignValuesLiveTest)
#include "test_foreign_values_live.moc"
