/*
 * Names the application, then brings the window up in a fixed order: construction, presenter,
 * Form_Load, optional callback, show.
 */
#include "StartUp.h"

#include "VelorinVersion.h"

#include <QApplication>
#include <QIcon>

void describeApplication()
{
    QApplication::setApplicationName(QStringLiteral("Velorin"));
    QApplication::setApplicationVersion(QStringLiteral(VELORIN_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velorin/velorin.ico")));
}

std::unique_ptr<Velorin> startVelorin(SerialLink &link, Velorin::MessagePresenter presenter,
                                      const std::function<void()> &loaded)
{
    // The presenter has to be in place before Form_Load, or a failure told there would open the
    // modal box instead.
    auto window = std::make_unique<Velorin>(link);
    if (presenter)
        window->setMessagePresenter(std::move(presenter));
    // The port is chosen, and a failure told, before the window appears.
    window->Form_Load();
    if (loaded)
        loaded();
    window->show();
    return window;
}
