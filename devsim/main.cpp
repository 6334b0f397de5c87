// velorin-devsim: the measuring device on a pseudo-terminal, for running the program without
// the machine.
#include "CommandLine.h"
#include "DeviceSimulator.h"
#include "ReplayCommand.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

// Runs either a replay, handed whole to runReplay, or a simulated device whose pseudo-terminal
// path is printed on standard output. In the second case the options configure the device once,
// then this thread only waits for signals: SIGHUP replugs, SIGUSR1 arms the late answer again,
// SIGINT or SIGTERM ends with 0. Standard output carries the paths alone and messages go to
// standard error, so a script can read the path from the first line.
int main(int argc, char **argv)
{
    // Its messages name it as the operator knows it, not by the path it was started from.
    const std::string program = "velorin-devsim";
    std::string error;
    const auto options = devsim::parseCommandLine(argc, argv, &error);
    if (!options) {
        std::cerr << program << ": " << error << "\n" << devsim::usage(program);
        return 2;
    }
    if (options->help) {
        std::cout << devsim::usage(program);
        return 0;
    }
    if (options->version) {
        std::cout << program << " " VELORIN_VERSION "\n";
        // Flushing here turns a failed write, say to a full disk, into exit status 1.
        return std::cout.flush() ? 0 : 1;
    }
    if (!options->replay.empty())
        return devsim::runReplay(*options, program);

    // Taken by sigwait() below, before the device thread starts, so no handler runs anywhere.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGUSR1);
    // A new thread inherits the mask of the one that starts it, so this must stay ahead of the
    // device's construction; otherwise a signal could reach the device thread and end the process
    // by its default action.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<devsim::DeviceSimulator> device;
    try {
        device = std::make_unique<devsim::DeviceSimulator>(options->link);
    } catch (const std::exception &e) {
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    }
    // A constant wins when values are given too.
    if (options->constant)
        device->useConstant(*options->constant);
    else if (!options->values.empty())
        device->useValues(options->values);
    device->setSilent(options->silent);
    device->unplugAfter(options->unplugAfter);
    // Flood alone also switches garbage on.
    device->setGarbage(options->garbage || options->flood, options->flood);
    device->setPaced(options->pace);
    device->setEcho(options->echo);
    device->setAnswersTwice(options->answerTwice);
    device->setAnswerDelay(std::chrono::milliseconds(options->answerDelayMs));
    device->setAdapterLatency(std::chrono::milliseconds(options->adapterLatencyMs));
    const auto answerLateOnce = [&] {
        device->answerOneStartSampleLate(options->latePosition,
                                         std::chrono::milliseconds(options->lateByMs));
        if (options->lateToo)
            device->answerStartSampleLateToo(options->lateToo->first,
                                             std::chrono::milliseconds(options->lateToo->second));
    };
    if (options->lateOnce)
        answerLateOnce();
    if (options->loseSample)
        device->loseOneStartSample(*options->loseSample);
    if (options->lateCropBurstMs)
        device->answerOneCropBurstLate(std::chrono::milliseconds(*options->lateCropBurstMs));

    std::cout << device->slavePath() << std::endl;

    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0)
            break;
        if (signal == SIGUSR1) {
            answerLateOnce();
            continue;
        }
        if (signal != SIGHUP)
            break;
        try {
            device->replug();
            // The replug gets the full count again.
            if (options->unplugAfter > 0)
                device->unplugAfter(options->unplugAfter);
            std::cout << device->slavePath() << std::endl;
        } catch (const std::exception &e) {
            // A failed replug does not end the loop, so another SIGHUP can try again.
            std::cerr << program << ": " << e.what() << "\n";
        }
    }
    return 0;
}
