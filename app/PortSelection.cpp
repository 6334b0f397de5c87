#include "PortSelection.h"

const char *const kStartUpModeCom4 = "COM4:38400,N,8,2";

namespace {

const char *const kStartUpModeCom3 = "COM3:38400,N,8,2";

// A port chosen by hand runs with one stop bit, unlike the start-up open; the device on site
// works with both, and the difference is kept as the program always had it.
const char *manualMode(ComBox box)
{
    return box == ComBox::Com4 ? "COM4:38400,N,8,1" : "COM3:38400,N,8,1";
}

QString notAvailableMessage(ComBox box)
{
    return box == ComBox::Com4 ? QStringLiteral("COM4 not available") : QStringLiteral("COM3 not available");
}

ComBox otherBox(ComBox box)
{
    return box == ComBox::Com4 ? ComBox::Com3 : ComBox::Com4;
}

} // namespace

void connectAtStartUp(SerialLink &link, PortControls &controls)
{
    int16_t status = link.openCom(kStartUpModeCom4);
    if (status == 0) {
        status = link.openCom(kStartUpModeCom3);
        // Set whatever COM3 gave: the grey COM3 box tells that start-up fell back.
        controls.setCheckState(ComBox::Com4, Qt::Unchecked);
        controls.setCheckState(ComBox::Com3, Qt::PartiallyChecked);
    }
    if (status == 0)
        controls.showMessage(QStringLiteral("COM Interface Error"));
}

void changePortFromBox(SerialLink &link, PortControls &controls, ComBox box)
{
    // Changes made from code (and the operator's unchecking) land here too, and do nothing.
    if (controls.checkState(box) != Qt::Checked)
        return;
    link.closeCom();
    const int16_t status = link.openCom(manualMode(box));
    if (status == 0) {
        controls.showMessage(notAvailableMessage(box));
        controls.setCheckState(box, Qt::Unchecked);
    }
    controls.setCheckState(otherBox(box), Qt::Unchecked);
}
