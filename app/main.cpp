#include "ElexsLibrary.h"
#include "StartUp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    describeApplication();
    // Declared before the window, so it is still loaded when the window closes the port.
    ElexsLibrary link;
    const auto window = startVelorin(link);
    return app.exec();
}
