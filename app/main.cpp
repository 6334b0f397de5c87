#include "CommandLine.h"
#include "ElexsLibrary.h"
#include "ProcessStartUp.h"
#include "StandardError.h"
#include "StartUp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before anything opens a file or loads a library (ProcessStartUp.h); and before Qt
    // speaks, so that its warnings never wait on a full pipe.
    prepareProcess();
    // Before QApplication, which needs the window system: --help and --version answer without.
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;
    sendQtMessagesToStandardError();
    QApplication app(argc, argv);
    describeApplication();
    // Declared before the window, so it is still loaded when the window closes the port.
    ElexsLibrary link;
    const auto window = startVelorin(link);
    return app.exec();
}
