#pragma once

#include "SerialLink.h"

#include <string>

// The two COM boxes of the window. Their states are the only record of which port was chosen.
enum class ComBox { Com4, Com3 };

// Check box values as the window holds them.
enum CheckValue : int { Unchecked = 0, Checked = 1, Indeterminate = 2 };

// What port selection needs of the window. Setting a box to a value other than the one it holds
// runs that box's click handling nested, before setCheckValue returns.
class PortControls {
public:
    virtual ~PortControls() = default;
    virtual int checkValue(ComBox box) const = 0;
    virtual void setCheckValue(ComBox box, int value) = 0;
    // Modal: returns when the operator has closed the message.
    virtual void showMessage(const std::string &text) = 0;
};

// The mode start-up opens COM4 with, for anyone who opens that port as the program does.
extern const char *const kStartUpModeCom4;

// Start-up: COM4 with two stop bits, falling back to COM3; both boxes are then set to say so.
void connectAtStartUp(SerialLink &link, PortControls &controls);

// The click handling of a COM box: acts only when the click left the box checked.
void changePortFromBox(SerialLink &link, PortControls &controls, ComBox box);

// The window is going away: the port is released, open or not.
void closePortOnUnload(SerialLink &link);
