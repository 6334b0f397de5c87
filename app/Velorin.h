#pragma once

#include "ComCheckBox.h"
#include "Measurement.h"
#include "MeasureSurfaces.h"
#include "PortSelection.h"
#include "SerialLink.h"
#include "TraceArea.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// The program's one window. It holds its sixteen controls at fixed places (no layout: nothing
// moves when the window is resized), runs one handler per wired event, and lends itself to the
// measuring code and to port selection as their readouts, poll timer and COM boxes.
//
// The link is not owned and must outlive the window: the window's end closes the port.
class Velorin final : public QWidget, public PortControls, public Readouts, public PollTimer {
    Q_OBJECT

public:
    explicit Velorin(SerialLink &link, QWidget *parent = nullptr);
    ~Velorin() override;

    Velorin(const Velorin &) = delete;
    Velorin &operator=(const Velorin &) = delete;

    // Shows a message to the operator and returns when it has been acknowledged. The default is
    // a modal box titled "Velorin" with the text and an OK button; a test puts a recorder here.
    using MessagePresenter = std::function<void(const QString &text)>;
    void setMessagePresenter(MessagePresenter presenter);

    Measurement &measurement() { return *m_measurement; }

    // PortControls: the COM boxes. Setting a different value runs the box's click handling
    // before returning.
    Qt::CheckState checkState(ComBox box) const override;
    void setCheckState(ComBox box, Qt::CheckState value) override;
    void showMessage(const QString &text) override;

    // Readouts: Label1 and Label2.
    void setReadout(Readout which, const QString &text) override;

    // PollTimer: starts Timer1 unless it already runs, so its period is never restarted.
    void enable() override;

    // The controls, named as on the window (each also carries its name as object name). The
    // window owns them.
    TraceArea *Picture1 = nullptr;
    QPushButton *Command1 = nullptr;
    ComCheckBox *Check1 = nullptr;
    ComCheckBox *Check2 = nullptr;
    QPushButton *Command2 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;
    QLineEdit *Text2 = nullptr;
    QPushButton *Command5 = nullptr;
    QPushButton *Command6 = nullptr;
    QPushButton *Command7 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Image1 = nullptr;
    QTimer *Timer1 = nullptr;

    // The same controls by what they do, for the code that drives the window from outside (the
    // bench, the tests of the whole program), which speaks of them as the operator does.
    QPushButton *startButton() const { return Command1; }
    QPushButton *autoButton() const { return Command2; }
    // The button that sends this crop's code; none for a code no button sends.
    QPushButton *cropButton(CropCode crop) const;
    ComCheckBox *com4Box() const { return Check1; }
    ComCheckBox *com3Box() const { return Check2; }
    QLabel *leftReadout() const { return Label1; }
    QLabel *rightReadout() const { return Label2; }
    QTimer *pollTimer() const { return Timer1; }

public slots:
    // Before the window is first shown: opens COM4, or COM3, or tells that neither opens.
    void Form_Load();
    // The window goes away: the port is closed and polling stops. Runs once, however often the
    // window is closed or whichever way the program ends.
    void Form_Unload();

    void Command1_Click();  // Start
    void Command2_Click();  // Auto
    void Command3_Click();  // barley
    void Command4_Click();  // wheat
    void Command5_Click();  // rye
    void Command6_Click();  // oats
    void Command7_Click();  // pea
    void Check1_Click();    // COM4
    void Check2_Click();    // COM3
    void Timer1_Timer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void wireEvents();
    void showMessageBox(const QString &text);
    ComCheckBox *boxFor(ComBox box) const;

    SerialLink &m_link;
    std::unique_ptr<Measurement> m_measurement;
    MessagePresenter m_presenter;
    bool m_messageOpen = false;
    bool m_unloaded = false;
};
