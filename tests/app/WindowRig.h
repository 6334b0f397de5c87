#pragma once

#include "ComCheckBox.h"
#include "RecordingLink.h"
#include "StartUp.h"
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

    // Built: the window before its load step, for what comes before or instead of it.
    // Started: as the program starts it, loaded and shown.
    enum Stage { Built, Started };

    explicit WindowRig(const QStringList &openablePorts = {QStringLiteral("COM4")}, Stage stage = Built)
    {
        link.openablePorts = openablePorts;
        const auto record = [this](const QString &text) { messages << text; };
        if (stage == Started) {
            window = startVelorin(link, record);
            return;
        }
        window = std::make_unique<Velorin>(link);
        window->setMessagePresenter(record);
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
};
