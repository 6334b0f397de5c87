#pragma once

#include "SerialLink.h"
#include "Velorin.h"

#include <functional>
#include <memory>

// How the window is started, written once for the program itself, the bench and the tests, so
// that what they measure and check is what the operator gets.

// Names the running application, its version and its icon (the window's title bar shows it).
void describeApplication();

// Builds the window over link and starts it as the program does: the load step chooses and opens
// the port, telling a failure through presenter (a modal box when none is given), before the
// window is shown. loaded, when given, runs between the two, for a stopwatch. The link must
// outlive the window.
std::unique_ptr<Velorin> startVelorin(SerialLink &link, Velorin::MessagePresenter presenter = {},
                                      const std::function<void()> &loaded = {});
