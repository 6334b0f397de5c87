#include "ElexsLibrary.h"
#include "Velorin.h"
#include "VelorinVersion.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velorin"));
    QApplication::setApplicationVersion(QStringLiteral(VELORIN_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velorin/velorin.ico")));

    // Declared before the window, so it is still loaded when the window closes the port.
    ElexsLibrary link;
    Velorin window(link);
    // The port is chosen, and a failure told, before the window appears.
    window.Form_Load();
    window.show();
    return app.exec();
}
