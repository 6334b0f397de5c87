// The window as the operator first sees it: every control's place, size, font, text and tab
// position, the initial states, the focus, the art, and that resizing moves nothing.
#include "TraceArea.h"
#include "WindowRig.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// Builds a fresh window over a recording link in each test function and compares its live widgets
// with values written out here. Qt Test feeds controls and readoutsShowEveryDigit from their _data
// slots, so every row gets a window of its own. The control table and kTabOrder describe one focus
// chain from two sides: the table gives each control's index, and a walk with the Tab key proves
// the order in the running window. The trace area and the icon images are judged by their pixels.
class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void initialState();
    void tabOrderAndInitialFocus();
    void resizingMovesNothing();
    void iconAndPicture();
    void readoutsShowEveryDigit_data();
    void readoutsShowEveryDigit();
};

namespace {

// The order Tab walks, from the initial focus round to it again.
const char *const kTabOrder[] = {"Picture1", "Command1", "Check1", "Check2", "Command2", "Text1",
                                 "Command3", "Command4", "Text2", "Command5", "Command6", "Command7"};

// One cast to QAbstractButton covers push buttons and check boxes alike. A widget of none of these
// kinds gives a null string, which compares equal to the empty text in the table; so does a label
// that holds only a pixmap.
QString textOf(QWidget *w)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    return {};
}

} // namespace

void WindowLayoutTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fontPixels");  // 0: shows no text
    QTest::addColumn<int>("tabIndex");    // -1: never takes the focus

    // The name serves twice: as the row's tag in the test log and as the objectName that
    // controls() searches for.
    const auto row = [](const char *name, const char *kind, QRect g, const QString &text, int px,
                        int tab) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << g << text
                            << px << tab;
    };
    // Rectangles are x, y, width and height inside the window. With its 2-pixel frame this one
    // leaves 73 - 4 = 69 by 265 - 4 = 261 inside, the size initialState expects.
    row("Picture1", "TraceArea", {8, 96, 73, 265}, {}, 0, 0);
    row("Command1", "QPushButton", {24, 376, 73, 49}, QStringLiteral("Start"), 18, 1);
    row("Check1", "QCheckBox", {208, 384, 57, 17}, QStringLiteral("COM4"), 11, 2);
    row("Check2", "QCheckBox", {296, 384, 57, 17}, QStringLiteral("COM3"), 11, 3);
    row("Command2", "QPushButton", {112, 376, 65, 49}, QStringLiteral("Auto"), 18, 4);
    row("Text1", "QLineEdit", {600, 368, 81, 33}, QStringLiteral("Text1"), 13, 5);
    row("Command3", "QPushButton", {160, 8, 105, 65}, QStringLiteral("Ячмень"), 18, 6);
    row("Command4", "QPushButton", {160, 80, 105, 57}, QStringLiteral("Пшеница"), 18, 7);
    // The leading space is part of the text, and the comparison is exact, so trimming it fails the
    // row.
    row("Text2", "QLineEdit", {536, 16, 161, 25}, QStringLiteral(" Посевной комплекс"), 13, 8);
    row("Command5", "QPushButton", {160, 144, 105, 57}, QStringLiteral("Рожь"), 18, 9);
    row("Command6", "QPushButton", {160, 208, 105, 65}, QStringLiteral("Овес"), 18, 10);
    row("Command7", "QPushButton", {160, 280, 105, 65}, QStringLiteral("Горох"), 18, 11);
    row("Label1", "QLabel", {24, 16, 105, 41}, QStringLiteral("Число"), 24, -1);
    row("Label2", "QLabel", {296, 16, 89, 41}, QStringLiteral("АВАРИЯ"), 18, -1);
    // The label is exactly as large as the picture, 98 x 160, which iconAndPicture checks from the
    // picture's side.
    row("Image1", "QLabel", {576, 56, 98, 160}, {}, 0, -1);
}

void WindowLayoutTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, fontPixels);
    QFETCH(int, tabIndex);

    WindowRig rig;
    QWidget *w = rig.window->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name + QStringLiteral(" is missing")));
    // inherits() compares names along the whole meta-object chain, so a subclass of the named kind
    // passes too.
    QVERIFY(w->inherits(kind.toLatin1().constData()));
    // Geometry is relative to the parent, so the rectangles below are window coordinates only if
    // the control sits directly on the window.
    QCOMPARE(w->parentWidget(), rig.window.get());
    QCOMPARE(w->geometry(), geometry);
    QVERIFY(rig.window->rect().contains(w->geometry()));
    QCOMPARE(textOf(w), text);

    if (fontPixels > 0) {
        const QFont font = w->font();
        // QFont reports the family that was asked for, so this holds even where the family is not
        // installed; QFontInfo further down looks at the face really used.
        QCOMPARE(font.family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(font.pixelSize(), fontPixels);
        QCOMPARE(font.weight(), QFont::Bold);
        QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
        // Whatever face stands in, it must have every letter of the caption and be bold.
        QVERIFY(QFontInfo(font).bold());
        const QFontMetrics metrics(font);
        for (const QChar c : text)
            QVERIFY2(metrics.inFont(c), qPrintable(QStringLiteral("no glyph for ") + c));
    }

    if (tabIndex < 0) {
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    } else {
        QVERIFY(w->focusPolicy() & Qt::TabFocus);
        // Ties the table to the key walk: Command3 has index 6, so kTabOrder[6] must be Command3.
        // Moving a control in the tab order means changing both.
        QCOMPARE(QString::fromLatin1(kTabOrder[tabIndex]), name);
    }

    // No control overlaps another.
    for (QWidget *other : rig.window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // A child that is a window has a position on the screen, not inside this window, so
        // comparing rectangles with it would mean nothing.
        if (other != w && other->isWindow() == false)
            QVERIFY2(!other->geometry().intersects(w->geometry()),
                     qPrintable(name + QStringLiteral(" overlaps ") + other->objectName()));
    }
}

void WindowLayoutTest::initialState()
{
    WindowRig rig;
    Velorin &w = *rig.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Quorbex"));
    QCOMPARE(w.size(), QSize(713, 433));
    QVERIFY(w.isWindow());
    // Fifteen is the number of rows in controls_data, so a control added without a row of its own
    // is noticed here.
    QCOMPARE(w.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 15);

    QCOMPARE(w.checkState(ComBox::Com4), Qt::Checked);
    QCOMPARE(w.checkState(ComBox::Com3), Qt::Unchecked);
    // Grey has to be a possible state because the fallback to COM3 uses it, although clicks skip
    // it.
    QVERIFY(w.Check1->isTristate() && w.Check2->isTristate());

    QCOMPARE(w.Timer1, w.findChild<QTimer *>(QStringLiteral("Timer1")));
    QVERIFY(!w.Timer1->isActive());
    QCOMPARE(w.Timer1->interval(), 500);
    QVERIFY(!w.Timer1->isSingleShot());

    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        // A push button inside a QDialog turns autoDefault on by itself, and Enter could then
        // press it, so both flags are checked.
        QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->objectName()));
    }
    for (QLabel *l : {w.Label1, w.Label2}) {
        QCOMPARE(l->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(l->frameShape(), QFrame::NoFrame);
        // Equal minimum and maximum fix the size: a longer text cannot widen the label, which is
        // why readoutsShowEveryDigit measures the digits.
        QCOMPARE(l->minimumSize(), l->maximumSize());
    }
    QVERIFY(!w.Text1->isReadOnly() && !w.Text2->isReadOnly());

    // The trace area starts plain white inside its frame.
    const QImage shown = w.Picture1->grab().toImage();
    const QRect inside = w.Picture1->insideRect();
    QCOMPARE(inside.size(), QSize(69, 261));
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            QCOMPARE(shown.pixelColor(x, y), QColor(Qt::white));
    // Sunken: the frame's top-left edge is darker than the white inside.
    QVERIFY(shown.pixelColor(0, 0).lightness() < 255);
    // The frame is 2 pixels wide, so (0, 0) lies on its outer ring and (1, 1) on its inner one.
    QVERIFY(shown.pixelColor(1, 1).lightness() < 255);

    // The rig stops before the load step, so merely building the window must not reach the
    // library.
    QVERIFY(rig.link.calls.isEmpty());
}

void WindowLayoutTest::tabOrderAndInitialFocus()
{
    WindowRig rig({QStringLiteral("COM4")}, WindowRig::Started);
    QVERIFY(rig.showActive());
    QCOMPARE(QApplication::focusWidget(), rig.window->Picture1);

    // Tab through every control that takes the focus, round to the trace area again.
    QStringList walked;
    // The bound is inclusive: 12 controls take 13 steps, so the last entry records the return to
    // Picture1 and shows that the chain closes.
    for (std::size_t i = 0; i <= std::size(kTabOrder); ++i) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        walked << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    QStringList expected;
    for (const char *name : kTabOrder)
        expected << QString::fromLatin1(name);
    expected << QStringLiteral("Picture1");
    QCOMPARE(walked, expected);
    // Walking the focus presses nothing.
    QCOMPARE(rig.link.calls, QStringList{QStringLiteral("OPENCOM COM4:38400,N,8,2")});
}

void WindowLayoutTest::resizingMovesNothing()
{
    WindowRig rig;
    QVERIFY(rig.showActive());
    const auto children = rig.window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QList<QRect> before;
    for (QWidget *c : children)
        before << c->geometry();

    // A failing QVERIFY leaves only the function it stands in, so the lambda returns a bool and
    // the caller's QVERIFY ends the test. The warning names the first control that moved.
    const auto unchanged = [&] {
        for (int i = 0; i < children.size(); ++i) {
            if (children[i]->geometry() != before[i]) {
                qWarning() << children[i]->objectName() << "moved to" << children[i]->geometry();
                return false;
            }
        }
        return true;
    };
    rig.window->resize(1200, 800);
    // Lets the event loop run, so that anything reacting to the resize has acted before the
    // geometry is read.
    QTest::qWait(20);
    QVERIFY(unchanged());
    rig.window->resize(300, 200);
    QTest::qWait(20);
    QVERIFY(unchanged());
    rig.window->showMaximized();
    QTest::qWait(20);
    QVERIFY(unchanged());
}

void WindowLayoutTest::iconAndPicture()
{
    WindowRig rig;
    // The picture: the JPEG at its natural size, without a frame.
    const QPixmap picture = rig.window->Image1->pixmap();
    QVERIFY2(!picture.isNull(), "the JPEG did not load: Qt's qjpeg image plugin (libqt6gui6)");
    QCOMPARE(picture.size(), QSize(98, 160));
    QCOMPARE(rig.window->Image1->size(), picture.size());
    QCOMPARE(rig.window->Image1->frameShape(), QFrame::NoFrame);

    // The icon file holds three images; Qt reads all of them.
    QImageReader reader(QStringLiteral(":/velorin/velorin.ico"));
    QVERIFY2(reader.canRead(), "the icon did not load: Qt's qico image plugin (libqt6gui6)");
    QCOMPARE(reader.imageCount(), 3);
    QList<QSize> sizes;
    QList<int> colours;
    do {
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        sizes << image.size();
        // Count the colours actually used, transparent pixels aside.
        QSet<QRgb> used;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    used.insert(image.pixel(x, y));
        colours << int(used.size());
    } while (reader.jumpToNextImage());
    QCOMPARE(sizes, (QList<QSize>{{32, 32}, {32, 32}, {16, 16}}));
    // The two 32 x 32 images differ only in colours, 2 against 3 to 16, so their order in the file
    // matters.
    QCOMPARE(colours[0], 2);
    QVERIFY(colours[1] > 2 && colours[1] <= 16);
    QVERIFY(colours[2] > 2 && colours[2] <= 16);

    // The file can be right while the window carries another icon, so the icon actually set is
    // checked as well. Further sizes would do no harm.
    const QList<QSize> iconSizes = rig.window->windowIcon().availableSizes();
    QVERIFY(iconSizes.contains(QSize(16, 16)));
    QVERIFY(iconSizes.contains(QSize(32, 32)));
}

void WindowLayoutTest::readoutsShowEveryDigit_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    // The widest each readout gets for a byte from the device, and the "no byte" value.
    QTest::newRow("Label1 doubled") << "Label1" << "510.000";
    QTest::newRow("Label1 no byte") << "Label1" << "-2.000";
    QTest::newRow("Label2") << "Label2" << "255.000";
    QTest::newRow("Label2 no byte") << "Label2" << "-1.000";
}

void WindowLayoutTest::readoutsShowEveryDigit()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    WindowRig rig;
    auto *readout = rig.window->findChild<QLabel *>(label);
    readout->setText(text);
    // Measured with the label's own font, so a substitute face with wider digits fails the row.
    const int needed = QFontMetrics(readout->font()).horizontalAdvance(text);
    QVERIFY2(needed <= readout->contentsRect().width(),
             qPrintable(QStringLiteral("%1 needs %2 px of %3").arg(text).arg(needed).arg(readout->contentsRect().width())));
}

// The test class is declared in a .cpp file, so its moc output must be included below for the
// slots to be found.
QTEST_MAIN(WindowLayoutTest)
#include "test_window_layout.moc"
