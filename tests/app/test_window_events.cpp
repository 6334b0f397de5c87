// Which event runs which handling on the real window: the operator's clicks on the buttons, the
// ticks of Timer1, the text boxes, and closing while polling is on. The exchanges themselves are
// checked call by call with the measuring code; here it is enough to see which one starts.
#include "ExchangeCalls.h"
#include "WindowRig.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

class WindowEventsTest : public QObject {
    Q_OBJECT

private slots:
    void buttons_data();
    void buttons();
    void cropButtonByItsCrop_data();
    void cropButtonByItsCrop();
    void enablingPollingAgainKeepsItsPeriod();
    void tickRunsTheStartCycleAsStartDoes();
    void timerTicksRunTheStartCycle();
    void noTickAfterClosing();
    void typingInTextBoxesChangesNothing();
};

void WindowEventsTest::buttons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("pollingOn");

    QTest::newRow("Start") << "Command1" << startCycleCalls() << false;
    QTest::newRow("Auto") << "Command2" << QStringList{} << true;
    QTest::newRow("barley") << "Command3" << cropCalls(CROP_BARLEY) << true;
    QTest::newRow("wheat") << "Command4" << cropCalls(CROP_WHEAT) << true;
    QTest::newRow("rye") << "Command5" << cropCalls(CROP_RYE) << true;
    QTest::newRow("oats") << "Command6" << cropCalls(CROP_OATS) << true;
    QTest::newRow("pea") << "Command7" << cropCalls(CROP_PEA) << true;
}

void WindowEventsTest::buttons()
{
    QFETCH(QString, button);
    QFETCH(QStringList, calls);
    QFETCH(bool, pollingOn);

    WindowRig rig;
    QVERIFY(rig.showActive());
    auto *control = rig.window->findChild<QPushButton *>(button);
    QVERIFY(control);
    QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(rig.link.calls, calls);
    QCOMPARE(rig.window->Timer1->isActive(), pollingOn);

    // The keyboard's usual activation of the focused button does the same.
    rig.link.calls.clear();
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Space);
    QCOMPARE(rig.link.calls, calls);
    // Enter presses nothing: no button is the window's default.
    rig.link.calls.clear();
    rig.window->Picture1->setFocus();
    QTest::keyClick(rig.window->Picture1, Qt::Key_Return);
    QTest::keyClick(rig.window->Picture1, Qt::Key_Escape);
    QVERIFY(rig.link.calls.isEmpty());
}

// The bench and the tests of the whole program press a crop's button by its crop: the button
// they get sends that crop's code.
void WindowEventsTest::cropButtonByItsCrop_data()
{
    QTest::addColumn<int>("crop");
    QTest::newRow("barley") << int(CROP_BARLEY);
    QTest::newRow("wheat") << int(CROP_WHEAT);
    QTest::newRow("rye") << int(CROP_RYE);
    QTest::newRow("oats") << int(CROP_OATS);
    QTest::newRow("pea") << int(CROP_PEA);
}

void WindowEventsTest::cropButtonByItsCrop()
{
    QFETCH(int, crop);
    WindowRig rig;
    QVERIFY(rig.showActive());
    QTest::mouseClick(rig.window->cropButton(CropCode(crop)), Qt::LeftButton);
    QCOMPARE(rig.link.calls, cropCalls(CropCode(crop)));
}

void WindowEventsTest::enablingPollingAgainKeepsItsPeriod()
{
    WindowRig rig;
    Velorin &w = *rig.window;
    w.Command2_Click();
    QVERIFY(w.Timer1->isActive());
    // Part way into the period, Auto and a crop button again: the tick stays where it was due
    // (a restart would put it a full 500 ms away again).
    QTest::qWait(300);
    w.Command2_Click();
    w.Command5_Click();
    QVERIFY(w.Timer1->isActive());
    QVERIFY2(w.Timer1->remainingTime() < 400, qPrintable(QString::number(w.Timer1->remainingTime())));
    QCOMPARE(w.Timer1->interval(), 500);
}

void WindowEventsTest::tickRunsTheStartCycleAsStartDoes()
{
    const QList<int16_t> samples{250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 249,
                                 248, 247, 246, 245, 250, 250, 250, 250, 250, 250, 250, 7,
                                 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 249, 248,
                                 247, 246, 245, 244, 243, 242, 127};
    WindowRig started;
    WindowRig ticked;
    for (WindowRig *rig : {&started, &ticked})
        rig->link.pendingReads.assign(samples.begin(), samples.end());

    started.window->Command1_Click();
    ticked.window->Timer1_Timer();

    QCOMPARE(ticked.link.calls, started.link.calls);
    QCOMPARE(ticked.window->Label1->text(), QStringLiteral("254.000"));
    QCOMPARE(ticked.window->Label2->text(), QStringLiteral("127.000"));
    QCOMPARE(ticked.window->Picture1->drawing(), started.window->Picture1->drawing());
}

void WindowEventsTest::timerTicksRunTheStartCycle()
{
    WindowRig rig;
    rig.window->Command2_Click();
    QVERIFY(rig.link.calls.isEmpty());
    // Ticks come every 500 ms; two cycles within a generous bound.
    QTRY_VERIFY_WITH_TIMEOUT(rig.link.calls.count(QStringLiteral("TIMEINIT")) >= 2, 10000);
    QCOMPARE(rig.link.calls.mid(0, startCycleCalls().size()), startCycleCalls());
}

void WindowEventsTest::noTickAfterClosing()
{
    WindowRig rig;
    QVERIFY(rig.showActive());
    QTest::mouseClick(rig.window->Command2, Qt::LeftButton);
    QVERIFY(rig.window->Timer1->isActive());
    QVERIFY(rig.window->close());
    QCOMPARE(rig.link.calls, QStringList{QStringLiteral("CLOSECOM")});
    QVERIFY(!rig.window->Timer1->isActive());
    // Well past two periods: nothing more reaches the line.
    QTest::qWait(1200);
    rig.window->Timer1_Timer();
    QCOMPARE(rig.link.calls, QStringList{QStringLiteral("CLOSECOM")});
}

void WindowEventsTest::typingInTextBoxesChangesNothing()
{
    WindowRig rig({QStringLiteral("COM4")}, WindowRig::Started);
    QVERIFY(rig.showActive());
    rig.link.calls.clear();
    const QImage traceBefore = rig.window->Picture1->drawing();

    for (QLineEdit *box : {rig.window->Text1, rig.window->Text2}) {
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("rye 42"));
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Backspace);
    }
    QVERIFY(rig.window->Text1->text().contains(QStringLiteral("rye 4")));
    QVERIFY(rig.window->Text2->text().contains(QStringLiteral("rye 4")));

    QVERIFY(rig.link.calls.isEmpty());
    QVERIFY(rig.messages.isEmpty());
    QCOMPARE(rig.window->Label1->text(), QStringLiteral("Число"));
    QCOMPARE(rig.window->Label2->text(), QStringLiteral("АВАРИЯ"));
    QCOMPARE(rig.window->checkState(ComBox::Com4), Qt::Checked);
    QCOMPARE(rig.window->checkState(ComBox::Com3), Qt::Unchecked);
    QVERIFY(!rig.window->Timer1->isActive());
    QCOMPARE(rig.window->Picture1->drawing(), traceBefore);
}

QTEST_MAIN(WindowEventsTest)
#include "test_window_events.moc"
