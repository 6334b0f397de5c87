#pragma once

#include "ComCheckBox.h"
#include "RecordingLink.h"
#include "TraceArea.h"
#include "Velorin.h"

#include <QtTest>

#include <memory>

// The real window over a recording link, with the operator's messages collected instead of shown
// in boxes. The link is declared first so that it outlives the window, as in the program.
struct WindowRig {
    RecordingLink link;
    QStringList messages;
    std::unique_ptr<Velorin> window;

    explicit WindowRig(const QStringList &openablePorts = {QStringLiteral("COM4")})
    {
        link.openablePorts = openablePorts;
        window = std::make_unique<Velorin>(link);
        window->setMessagePresenter([this](const QString &text) { messages << text; });
    }

    // Shown and active, as the operator finds it after start-up.
    bool showActive()
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    // An operator's mouse click on a check box, on the box itself.
    static void click(QCheckBox *box)
    {
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    }

    int value(QCheckBox *box) const
    {
        return box == window->Check1 ? window->checkValue(ComBox::Com4)
                                     : window->checkValue(ComBox::Com3);
    }
};
