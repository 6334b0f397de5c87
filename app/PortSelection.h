#pragma once

#include "SerialLink.h"

#include <QString>
#include <Qt>

// The two COM boxes of the window. Their states are the only record of which port was chosen.
enum class ComBox { Com4, Com3 };

// What port selection needs of the window. Setting a box to a value other than the one it holds
// runs that box's click handling nested, before setCheckState returns.
class PortControls {
public:
    virtual ~PortControls() = default;
    // Unchecked, Checked, or PartiallyChecked: the grey box start-up leaves when it fell back.
    virtual Qt::CheckState checkState(ComBox box) const = 0;
    virtual void setCheckState(ComBox box, Qt::CheckState value) = 0;
    // Modal: returns when the operator has closed the message.
    virtual void showMessage(const QString &text) = 0;
};

// The mode start-up opens COM4 with, for anyone who opens that port as the program does.
extern const char *const kStartUpModeCom4;

// Start-up: COM4 with two stop bits, falling back to COM3; both boxes are then set to say so.
void connectAtStartUp(SerialLink &link, PortControls &controls);

// The click handling of a COM box: acts only when the click left the box checked.
void changePortFromBox(SerialLink &link, PortControls &controls, ComBox box);
