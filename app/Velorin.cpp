#include "Velorin.h"

#include "GreyBoxLook.h"
#include "ShippedFont.h"
#include "StandardError.h"

#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

#include <iterator>

// The window's art lives in a static library, where nothing would pull it into the program
// without this call (outside any namespace, as Qt's resource macro needs).
static void registerWindowResources()
{
    Q_INIT_RESOURCE(velorin);
}

namespace {

const char *const kProgramTitle = "Velorin";
// A PNG of the same pixels where Qt has no JPEG reader (the Windows build, app/CMakeLists.txt).
#ifndef VELORIN_PICTURE_FILE
#define VELORIN_PICTURE_FILE ":/velorin/seed-drill.jpg"
#endif
const char *const kPictureFile = VELORIN_PICTURE_FILE;
const char *const kIconFile = ":/velorin/velorin.ico";
constexpr int kPollIntervalMs = 500;

// The face the window was laid out for. Where it is missing, DejaVu Sans Bold stands in: it has
// the Cyrillic letters of every caption, though it runs a little wider than the original face.
const char *const kFace = "MS Sans Serif";
const char *const kStandInFace = "DejaVu Sans";
const char *const kStandInFaceFile = "DejaVuSans-Bold.ttf";
constexpr int kButtonPixels = 18;
constexpr int kLabel1Pixels = 24;
constexpr int kLabel1Stretch = 92;  // per cent of the face's normal width
constexpr int kTextBoxPixels = 13;
constexpr int kCheckBoxPixels = 11;

// Places and sizes are kept in twips, as the window was drawn: 15 twips to a pixel at 96 dpi.
QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

QFont windowFont(int pixelSize)
{
    QFont font(QString::fromLatin1(kFace));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

template <typename Control>
Control *place(Control *control, const char *name, const QRect &geometry, int fontPixels = 0)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    if (fontPixels > 0)
        control->setFont(windowFont(fontPixels));
    return control;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *b = place(new QPushButton(text, parent), name, geometry, kButtonPixels);
    // Enter and Escape press no button on this window.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

ComCheckBox *comBox(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
                    Qt::CheckState initial)
{
    auto *box = place(new ComCheckBox(text, parent), name, geometry, kCheckBoxPixels);
    box->setTristate(true);
    box->setCheckState(initial);
    giveGreyBoxLook(*box);
    return box;
}

QLineEdit *textBox(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *edit = place(new QLineEdit(text, parent), name, geometry, kTextBoxPixels);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Shown from its first character, as a fresh box shows it.
    edit->setCursorPosition(0);
    return edit;
}

QLabel *readout(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
                int fontPixels)
{
    auto *label = place(new QLabel(text, parent), name, geometry, fontPixels);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFrameShape(QFrame::NoFrame);
    label->setFixedSize(geometry.size());
    return label;
}

} // namespace

Velorin::Velorin(SerialLink &link, QWidget *parent) : QWidget(parent), m_link(link)
{
    static const bool resourcesRegistered = (registerWindowResources(), true);
    Q_UNUSED(resourcesRegistered);
    // Before any control asks for its font.
    static const bool standInAvailable = addShippedFaceIfMissing(
        QString::fromLatin1(kStandInFace), QString::fromLatin1(kStandInFaceFile));
    Q_UNUSED(standInAvailable);
    QFont::insertSubstitution(QString::fromLatin1(kFace), QString::fromLatin1(kStandInFace));

    setObjectName(QStringLiteral("Velorin"));
    setWindowTitle(QStringLiteral("Quorbex"));
    setWindowIcon(QIcon(QString::fromLatin1(kIconFile)));
    resize(713, 433);

    createControls();
    m_measurement = std::make_unique<Measurement>(m_link, *Picture1, *this, *this);
    wireEvents();
}

Velorin::~Velorin()
{
    // Whichever way the program ends, the port is let go.
    Form_Unload();
}

void Velorin::createControls()
{
    // Created in tab order, which is also the order of the focus chain.
    Picture1 = place(new TraceArea(this), "Picture1", twips(120, 1440, 1095, 3975));
    Command1 = button(this, "Command1", QStringLiteral("Start"), twips(360, 5640, 1095, 735));
    Check1 = comBox(this, "Check1", QStringLiteral("COM4"), twips(3120, 5760, 855, 255), Qt::Checked);
    Check2 = comBox(this, "Check2", QStringLiteral("COM3"), twips(4440, 5760, 855, 255), Qt::Unchecked);
    Command2 = button(this, "Command2", QStringLiteral("Auto"), twips(1680, 5640, 975, 735));
    Text1 = textBox(this, "Text1", QStringLiteral("Text1"), twips(9000, 5520, 1215, 495));
    Command3 = button(this, "Command3", QStringLiteral("Ячмень"), twips(2400, 120, 1575, 975));
    Command4 = button(this, "Command4", QStringLiteral("Пшеница"), twips(2400, 1200, 1575, 855));
    Text2 = textBox(this, "Text2", QStringLiteral(" Посевной комплекс"), twips(8040, 240, 2415, 375));
    Command5 = button(this, "Command5", QStringLiteral("Рожь"), twips(2400, 2160, 1575, 855));
    Command6 = button(this, "Command6", QStringLiteral("Овес"), twips(2400, 3120, 1575, 975));
    Command7 = button(this, "Command7", QStringLiteral("Горох"), twips(2400, 4200, 1575, 975));
    Label1 = readout(this, "Label1", QStringLiteral("Число"), twips(360, 240, 1575, 615), kLabel1Pixels);
    // The wider stand-in face would cut the last digit of a doubled sample ("510.000" needs
    // 109 pixels of the 105): the readout is narrowed just enough to show every digit.
    QFont narrowed = Label1->font();
    narrowed.setStretch(kLabel1Stretch);
    Label1->setFont(narrowed);
    Label2 = readout(this, "Label2", QStringLiteral("АВАРИЯ"), twips(4440, 240, 1335, 615), kButtonPixels);

    Image1 = place(new QLabel(this), "Image1", twips(8640, 840, 1470, 2400));
    const QPixmap picture(QString::fromLatin1(kPictureFile));
    if (picture.isNull()) {
        tellOnStandardError(QStringLiteral("Velorin: the picture %1 could not be read; is Qt's "
                                           "JPEG image plugin installed (Debian package "
                                           "libqt6gui6)?").arg(QLatin1String(kPictureFile)));
    } else {
        Image1->setPixmap(picture);
        Image1->resize(picture.size());
    }
    Image1->setFrameShape(QFrame::NoFrame);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kPollIntervalMs);
    Timer1->setSingleShot(false);

    QWidget *const tabOrder[] = {Picture1, Command1, Check1, Check2, Command2, Text1, Command3,
                                 Command4, Text2, Command5, Command6, Command7};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // Focus lands here when the window is first activated.
    Picture1->setFocus();
}

void Velorin::wireEvents()
{
    connect(Command1, &QPushButton::clicked, this, &Velorin::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Velorin::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Velorin::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Velorin::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Velorin::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &Velorin::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &Velorin::Command7_Click);
    // A box's click handling follows every real change of its value, the operator's click and a
    // change made by the program alike, and runs before the change returns.
    connect(Check1, &QCheckBox::stateChanged, this, &Velorin::Check1_Click);
    connect(Check2, &QCheckBox::stateChanged, this, &Velorin::Check2_Click);
    connect(Timer1, &QTimer::timeout, this, &Velorin::Timer1_Timer);
}

void Velorin::setMessagePresenter(MessagePresenter presenter)
{
    m_presenter = std::move(presenter);
}

QPushButton *Velorin::cropButton(CropCode crop) const
{
    switch (crop) {
    case CROP_BARLEY: return Command3;
    case CROP_WHEAT: return Command4;
    case CROP_RYE: return Command5;
    case CROP_OATS: return Command6;
    case CROP_PEA: return Command7;
    }
    return nullptr;
}

ComCheckBox *Velorin::boxFor(ComBox box) const
{
    return box == ComBox::Com4 ? Check1 : Check2;
}

Qt::CheckState Velorin::checkState(ComBox box) const
{
    return boxFor(box)->checkState();
}

void Velorin::setCheckState(ComBox box, Qt::CheckState value)
{
    boxFor(box)->setCheckState(value);
}

void Velorin::showMessage(const QString &text)
{
    // The box runs the event loop while it is open; ticks of Timer1 that come meanwhile are let
    // go, so that no measuring cycle runs behind the operator's back before the message is read.
    const bool wasOpen = m_messageOpen;
    m_messageOpen = true;
    if (m_presenter)
        m_presenter(text);
    else
        showMessageBox(text);
    m_messageOpen = wasOpen;
}

void Velorin::showMessageBox(const QString &text)
{
    // Before the window is first shown the box stands on its own rather than over an unplaced
    // window.
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kProgramTitle), text, QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    // A plain OK, without the picture some styles put on dialog buttons.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

void Velorin::setReadout(Readout which, const QString &text)
{
    (which == Readout::Left ? Label1 : Label2)->setText(text);
}

void Velorin::enable()
{
    if (!m_unloaded && !Timer1->isActive())
        Timer1->start();
}

void Velorin::Form_Load()
{
    connectAtStartUp(m_link, *this);
}

void Velorin::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    Timer1->stop();
    m_link.closeCom();
}

void Velorin::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

void Velorin::Command1_Click()
{
    m_measurement->runStartCycle();
}

void Velorin::Command2_Click()
{
    m_measurement->switchPollingOn();
}

void Velorin::Command3_Click()
{
    m_measurement->runCropCommand(CROP_BARLEY);
}

void Velorin::Command4_Click()
{
    m_measurement->runCropCommand(CROP_WHEAT);
}

void Velorin::Command5_Click()
{
    m_measurement->runCropCommand(CROP_RYE);
}

void Velorin::Command6_Click()
{
    m_measurement->runCropCommand(CROP_OATS);
}

void Velorin::Command7_Click()
{
    m_measurement->runCropCommand(CROP_PEA);
}

void Velorin::Check1_Click()
{
    changePortFromBox(m_link, *this, ComBox::Com4);
}

void Velorin::Check2_Click()
{
    changePortFromBox(m_link, *this, ComBox::Com3);
}

void Velorin::Timer1_Timer()
{
    if (m_messageOpen || m_unloaded)
        return;
    Command1_Click();
}
