// Port selection through the real window: the operator's clicks on the COM boxes, the changes the
// program makes to them, start-up and closing, with the calls the library gets and the messages
// the operator reads.
#include "WindowRig.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTimer>

// Changes the two port boxes by click, by key and by program, and compares the complete, ordered
// list of calls on the recording link, so a missing, extra or swapped call fails. A table runs
// through whole situations first; the other tests each isolate one rule. Where a situation has to
// be prepared, its calls are cleared before the step under test. The rig collects messages as
// text, while the test of the modal box builds its window with startVelorin directly, so that a
// real QMessageBox opens.
class WindowPortsTest : public QObject {
    Q_OBJECT

private slots:
    void portSelection_data();
    void portSelection();
    void programChangeRunsClickHandlingNested();
    void userClickRunsClickHandlingOnce();
    void clickCycle_data();
    void clickCycle();
    void portIsReleasedOnceHoweverTheWindowEnds_data();
    void portIsReleasedOnceHoweverTheWindowEnds();
    void messageIsAModalBoxAndHoldsBackPolling();
    void greyBoxIsFilledNotDashed();
};

namespace {

// The last figure is the number of stop bits. The load step opens a port with 2 and a box becoming
// checked opens it with 1, so the text also tells which path made a call.
const QString kOpen4At2 = QStringLiteral("OPENCOM COM4:38400,N,8,2");
const QString kOpen3At2 = QStringLiteral("OPENCOM COM3:38400,N,8,2");
const QString kOpen4 = QStringLiteral("OPENCOM COM4:38400,N,8,1");
const QString kOpen3 = QStringLiteral("OPENCOM COM3:38400,N,8,1");
const QString kClose = QStringLiteral("CLOSECOM");

// An empty list is valid and means that no port can be opened.
QStringList ports(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromLatin1(n);
    return out;
}

} // namespace

void WindowPortsTest::portSelection_data()
{
    // Each row: which ports open at start-up; then (for rows that act after start-up) which open
    // when the operator acts, and what the operator does. The calls, boxes and messages are
    // those of the acting alone.
    QTest::addColumn<QStringList>("startUpPorts");
    QTest::addColumn<QStringList>("laterPorts");
    QTest::addColumn<QStringList>("actions");  // "load", "click Check1", "click Check2", "close"
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<Qt::CheckState>("check1");
    QTest::addColumn<Qt::CheckState>("check2");
    QTest::addColumn<QStringList>("messages");

    const QStringList load{QStringLiteral("load")};
    const QString click1 = QStringLiteral("click Check1");
    const QString click2 = QStringLiteral("click Check2");
    const QStringList none;

    // COM4 is tried first, and COM3 only after it fails, so one call is enough here although both
    // could open.
    QTest::newRow("start-up, COM4 opens")
        << ports({"COM4", "COM3"}) << none << load << QStringList{kOpen4At2} << Qt::Checked << Qt::Unchecked << none;
    // The link records an attempt that fails as well, hence two calls. A grey Check2 marks COM3 as
    // the program's own choice, and no message appears because a port was found.
    QTest::newRow("start-up, COM4 fails, COM3 opens")
        << ports({"COM3"}) << none << load << QStringList{kOpen4At2, kOpen3At2} << Qt::Unchecked << Qt::PartiallyChecked << none;
    // Check2 ends grey even though COM3 failed too, so grey alone does not prove an open port. One
    // message covers both failures.
    QTest::newRow("start-up, both fail")
        << ports({}) << none << load << QStringList{kOpen4At2, kOpen3At2} << Qt::Unchecked << Qt::PartiallyChecked
        << QStringList{QStringLiteral("COM Interface Error")};

    // From the fallback (COM4 unchecked, COM3 grey) the operator checks COM4.
    QTest::newRow("Check1 checked, COM4 opens")
        << ports({"COM3"}) << ports({"COM4", "COM3"}) << QStringList{click1}
        << QStringList{kClose, kOpen4} << Qt::Checked << Qt::Unchecked << none;
    // The old port is closed before the new one is tried, so a failure leaves nothing open and
    // both boxes unchecked.
    QTest::newRow("Check1 checked, COM4 fails")
        << ports({"COM3"}) << ports({"COM3"}) << QStringList{click1}
        << QStringList{kClose, kOpen4} << Qt::Unchecked << Qt::Unchecked << QStringList{QStringLiteral("COM4 not available")};
    QTest::newRow("Check2 checked, COM3 opens")
        << ports({"COM4"}) << ports({"COM4", "COM3"}) << QStringList{click2}
        << QStringList{kClose, kOpen3} << Qt::Unchecked << Qt::Checked << none;
    // COM4 could still be opened here, yet the calls show no attempt to go back to it.
    QTest::newRow("Check2 checked, COM3 fails")
        << ports({"COM4"}) << ports({"COM4"}) << QStringList{click2}
        << QStringList{kClose, kOpen3} << Qt::Unchecked << Qt::Unchecked << QStringList{QStringLiteral("COM3 not available")};
    QTest::newRow("main window unloads")
        << ports({"COM4"}) << ports({"COM4"}) << QStringList{QStringLiteral("close")}
        << QStringList{kClose} << Qt::Checked << Qt::Unchecked << none;

    // Around the table.
    QTest::newRow("Check1 unchecked by the operator: no call")
        << ports({"COM4"}) << ports({"COM4", "COM3"}) << QStringList{click1} << none << Qt::Unchecked << Qt::Unchecked << none;
    // The first click only unchecks the box and makes no call; both calls belong to the second
    // click.
    QTest::newRow("Check1 unchecked and checked again: COM4 reopened with one stop bit")
        << ports({"COM4"}) << ports({"COM4"}) << QStringList{click1, click1}
        << QStringList{kClose, kOpen4} << Qt::Checked << Qt::Unchecked << none;
    // Going from grey to checked is a change like any other, so COM3, already open from start-up,
    // is closed and opened again, now with one stop bit.
    QTest::newRow("grey Check2 after the fallback, clicked: checked, COM3 reopened")
        << ports({"COM3"}) << ports({"COM3"}) << QStringList{click2}
        << QStringList{kClose, kOpen3} << Qt::Unchecked << Qt::Checked << none;
    QTest::newRow("Check2 checked when COM3 fails, after COM4 was closed: nothing open")
        << ports({"COM4"}) << ports({}) << QStringList{click2}
        << QStringList{kClose, kOpen3} << Qt::Unchecked << Qt::Unchecked << QStringList{QStringLiteral("COM3 not available")};
}

void WindowPortsTest::portSelection()
{
    QFETCH(QStringList, startUpPorts);
    QFETCH(QStringList, laterPorts);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, calls);
    QFETCH(Qt::CheckState, check1);
    QFETCH(Qt::CheckState, check2);
    QFETCH(QStringList, messages);

    WindowRig rig(startUpPorts);
    Velorin &w = *rig.window;
    // In the load rows Form_Load is itself the step under test. The other rows run it first as
    // preparation, drop its calls and messages, and only then swap the ports, so start-up sees
    // startUpPorts and the clicks see laterPorts.
    if (actions != QStringList{QStringLiteral("load")}) {
        w.Form_Load();
        rig.link.calls.clear();
        rig.messages.clear();
        rig.link.openablePorts = laterPorts;
    }
    QVERIFY(rig.showActive());

    for (const QString &action : actions) {
        if (action == QLatin1String("load"))
            w.Form_Load();
        else if (action == QLatin1String("click Check1"))
            WindowRig::click(w.Check1);
        else if (action == QLatin1String("click Check2"))
            WindowRig::click(w.Check2);
        else if (action == QLatin1String("close"))
            QVERIFY(w.close());
    }

    QCOMPARE(rig.link.calls, calls);
    QCOMPARE(w.checkState(ComBox::Com4), check1);
    QCOMPARE(w.checkState(ComBox::Com3), check2);
    QCOMPARE(rig.messages, messages);
}

void WindowPortsTest::programChangeRunsClickHandlingNested()
{
    WindowRig rig({QStringLiteral("COM4")});
    Velorin &w = *rig.window;
    // A newly built window has Check1 checked, so it is unchecked first; otherwise setting it to
    // checked below would be no change.
    w.setCheckState(ComBox::Com4, Qt::Unchecked);
    QVERIFY(rig.link.calls.isEmpty());

    bool insideSetting = false;
    QStringList callsInside;
    // Collects only what arrives before setCheckState returns. Handling put off to the event loop
    // would leave callsInside empty and fail the test.
    rig.link.onCall = [&](const QString &call) {
        if (insideSetting)
            callsInside << call;
    };
    insideSetting = true;
    w.setCheckState(ComBox::Com4, Qt::Checked);
    insideSetting = false;
    QCOMPARE(callsInside, (QStringList{kClose, kOpen4}));
    // Equal lists show that no call came outside the marked span.
    QCOMPARE(rig.link.calls, callsInside);

    // Setting the value a box already holds is no change and runs nothing.
    rig.link.calls.clear();
    w.setCheckState(ComBox::Com4, Qt::Checked);
    w.setCheckState(ComBox::Com3, Qt::Unchecked);
    QVERIFY(rig.link.calls.isEmpty());
    // Nor does a change to grey or to unchecked reach the library.
    w.setCheckState(ComBox::Com3, Qt::PartiallyChecked);
    w.setCheckState(ComBox::Com4, Qt::Unchecked);
    QVERIFY(rig.link.calls.isEmpty());
    QCOMPARE(w.Check2->checkState(), Qt::PartiallyChecked);
}

void WindowPortsTest::userClickRunsClickHandlingOnce()
{
    WindowRig rig({QStringLiteral("COM4"), QStringLiteral("COM3")});
    QVERIFY(rig.showActive());
    WindowRig::click(rig.window->Check2);
    // The click also leaves Check1 unchecked, and that second change must add no call of its own.
    QCOMPARE(rig.link.calls, (QStringList{kClose, kOpen3}));
    // The keyboard's way of clicking does the same.
    rig.link.calls.clear();
    rig.window->Check1->setFocus();
    // Check1 was left unchecked by the click on Check2, so the space key checks it and moves the
    // link back to COM4.
    QTest::keyClick(rig.window->Check1, Qt::Key_Space);
    QCOMPARE(rig.link.calls, (QStringList{kClose, kOpen4}));
    QCOMPARE(rig.window->checkState(ComBox::Com4), Qt::Checked);
    QCOMPARE(rig.window->checkState(ComBox::Com3), Qt::Unchecked);
}

void WindowPortsTest::clickCycle_data()
{
    QTest::addColumn<Qt::CheckState>("before");
    QTest::addColumn<Qt::CheckState>("after");
    QTest::newRow("grey becomes checked") << Qt::PartiallyChecked << Qt::Checked;
    // A plain tristate QCheckBox goes from unchecked to grey on a click; this row requires that
    // grey is skipped.
    QTest::newRow("unchecked becomes checked") << Qt::Unchecked << Qt::Checked;
    QTest::newRow("checked becomes unchecked") << Qt::Checked << Qt::Unchecked;
}

void WindowPortsTest::clickCycle()
{
    QFETCH(Qt::CheckState, before);
    QFETCH(Qt::CheckState, after);
    // Both ports open, so the click handling leaves the clicked box as the click left it.
    WindowRig rig({QStringLiteral("COM4"), QStringLiteral("COM3")});
    QVERIFY(rig.showActive());
    for (ComBox box : {ComBox::Com4, ComBox::Com3}) {
        QCheckBox *control = box == ComBox::Com4 ? rig.window->Check1 : rig.window->Check2;
        // This may open a port by itself when the state is checked. That does no harm, since only
        // the box states are compared here.
        rig.window->setCheckState(box, before);
        WindowRig::click(control);
        QCOMPARE(rig.window->checkState(box), after);
        // Two more clicks lead away and back: from checked to unchecked to checked, or the other
        // way round. The result must therefore equal the state after the first click.
        WindowRig::click(control);
        WindowRig::click(control);
        // Round and round it never goes grey.
        QCOMPARE(rig.window->checkState(box), after);
    }
}

void WindowPortsTest::portIsReleasedOnceHoweverTheWindowEnds_data()
{
    QTest::addColumn<QStringList>("startUpPorts");
    QTest::addColumn<int>("closes");  // close events before the window is destroyed
    QTest::newRow("closed with COM4 open") << QStringList{QStringLiteral("COM4")} << 1;
    // The close call is expected even though nothing was opened: releasing does not depend on a
    // port being open.
    QTest::newRow("closed with no port open") << QStringList{} << 1;
    QTest::newRow("closed twice") << QStringList{QStringLiteral("COM4")} << 2;
    // With no close event, the release has to come from destroying the window.
    QTest::newRow("program ends without a close") << QStringList{QStringLiteral("COM4")} << 0;
}

void WindowPortsTest::portIsReleasedOnceHoweverTheWindowEnds()
{
    QFETCH(QStringList, startUpPorts);
    QFETCH(int, closes);
    WindowRig rig(startUpPorts, WindowRig::Started);
    QVERIFY(rig.showActive());
    rig.link.calls.clear();
    for (int i = 0; i < closes; ++i) {
        QVERIFY(rig.window->close());  // never refused
        // Compared after every round, so a second close that released the port again would fail
        // here.
        QCOMPARE(rig.link.calls, QStringList{kClose});
    }
    // Destroys the window while the link still exists to record it. With closes at 0 this step
    // must add the one CLOSECOM; after a close it must add nothing.
    rig.window.reset();
    QCOMPARE(rig.link.calls, QStringList{kClose});
}

void WindowPortsTest::messageIsAModalBoxAndHoldsBackPolling()
{
    // The real box this time.
    RecordingLink link;
    link.openablePorts = {QStringLiteral("COM4")};
    // No presenter is passed, so messages open a real box. The link is declared before the window
    // and so outlives it.
    const auto started = startVelorin(link);
    Velorin &window = *started;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // COM4 opened at start-up, so no box appeared then. From here on every port fails, which makes
    // the click below raise the message.
    link.openablePorts.clear();
    link.calls.clear();

    // Look at the box while it is open, let a tick of Timer1 come, then press OK.
    bool seen = false;
    QStringList callsWhileOpen;
    QTimer watcher;
    watcher.setInterval(10);
    // The box holds up the click in an event loop of its own, so the test can only act on it from
    // a timer that fires inside that loop.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The timer may fire before the box is up or again after it was handled; both cases are
        // passed over.
        if (!box || seen)
            return;
        seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Velorin"));
        QCOMPARE(box->text(), QStringLiteral("COM4 not available"));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box->isModal());
        const int before = int(link.calls.size());
        // Called directly to stand for a tick, without waiting for the timer's period. What it
        // adds to the calls is kept and checked after the box has closed.
        window.Timer1_Timer();
        callsWhileOpen = link.calls.mid(before);
        // Ends the box's event loop; until then the click that raised the message does not return.
        box->button(QMessageBox::Ok)->click();
    });
    watcher.start();

    window.setCheckState(ComBox::Com4, Qt::Unchecked);
    WindowRig::click(window.Check1);
    watcher.stop();

    // Had no box appeared, the checks inside the timer would never have run, and their silence
    // would look like success.
    QVERIFY(seen);
    QVERIFY2(callsWhileOpen.isEmpty(), qPrintable(callsWhileOpen.join(QLatin1Char(','))));
    QCOMPARE(link.calls, (QStringList{kClose, kOpen4}));
    QCOMPARE(window.checkState(ComBox::Com4), Qt::Unchecked);
    // Once the box is closed, ticks run the Start cycle again.
    window.Timer1_Timer();
    // Entries 0 and 1 are the close and the failed open, so entry 2 is the first call of the tick.
    // value() gives an empty string if it is absent, which fails the comparison instead of reading
    // out of range.
    QCOMPARE(link.calls.value(2), QStringLiteral("TIMEINIT"));
}

void WindowPortsTest::greyBoxIsFilledNotDashed()
{
    // Start-up fell back to COM3, whose box is grey: the operator must tell it from an unchecked
    // box at a glance. Its middle is filled grey, as on Linux, not crossed by the dash of the
    // Windows style, the style the program has there.
    const QString styleBefore = QApplication::style()->name();
    // The Windows style exists only where Qt offers it; elsewhere the box is judged in the style
    // already in use.
    const bool onWindowsStyle = QStyleFactory::keys().contains(QStringLiteral("windowsvista"), Qt::CaseInsensitive);
    if (onWindowsStyle)
        QApplication::setStyle(QStringLiteral("windowsvista"));
    WindowRig rig({QStringLiteral("COM3")}, WindowRig::Started);
    QCheckBox *box = rig.window->Check2;
    QCOMPARE(box->checkState(), Qt::PartiallyChecked);

    // The option is filled by hand because the check box's own initStyleOption is protected. The
    // style needs it to tell where the indicator lies within the widget.
    QStyleOptionButton option;
    option.initFrom(box);
    option.state |= QStyle::State_NoChange;
    option.text = box->text();
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage shot = box->grab().toImage();
    // Leaves out 4 pixels on each side, so that the border does not count: a 13 x 13 indicator
    // keeps a middle of 5 x 5. Below 11 pixels too little would remain, which the next check
    // reports.
    const QRect middle = indicator.adjusted(4, 4, -4, -4);
    QVERIFY2(middle.width() >= 3 && middle.height() >= 3, qPrintable(QStringLiteral("indicator %1x%2")
        .arg(indicator.width()).arg(indicator.height())));
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const int grey = qGray(shot.pixel(x, y));
            // White (255) and black (0) both fall outside the range, and every pixel must lie
            // within it, so a dash across the middle is caught even if the rest is grey.
            QVERIFY2(grey > 90 && grey < 200, qPrintable(QStringLiteral("%1 at %2,%3 of the box in the %4 style")
                .arg(grey).arg(x).arg(y).arg(box->style()->name())));
        }
    }
    // The style belongs to the whole application, so it is put back for the tests that follow.
    if (onWindowsStyle)
        QApplication::setStyle(styleBefore);
}

QTEST_MAIN(WindowPortsTest)
#include "test_window_ports.moc"
