/*
 * Serves a recorded line log as a device on a pseudo-terminal, or with --check only reports how
 * much of it can be played. Options become a time range, then a file list, then one script, which
 * both paths use. Standard output carries the check report or the device paths, standard error the
 * complaints. The result is the exit status: 2 for a bad time bound, 1 when there is nothing to
 * serve or the check finds a flaw, 0 otherwise, also after a signal ends the replay.
 */
#include "ReplayCommand.h"

#include "BatchedLineReader.h"
#include "DeviceSimulator.h"
#include "ReplayPlayer.h"
#include "ReplayScript.h"
#include "TimeBound.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>

namespace devsim {

namespace {

// What --check says of a log: the exchanges it can play, those it cannot and why. Bad lines were
// told by the reader as they came.
int check(const ReplayScript &script, const std::string &named)
{
    std::size_t cut = 0;
    for (const ReplayExchange &exchange : script.exchanges) {
        if (!exchange.cut)
            continue;
        ++cut;
        std::cout << script.where(exchange) << ": " << (exchange.kind.empty() ? std::string("an") : "a " + exchange.kind)
                  << " exchange cut off: it is replayed as far as the log has it\n";
    }
    // The index of the first such exchange is used only once the count shows there is one.
    if (script.otherPortExchanges > 0)
        std::cout << script.where(script.exchanges[script.firstOtherPortExchange]) << ": "
                  << script.otherPortExchanges << " exchanges on other ports than " << script.port
                  << " are skipped\n";
    const std::size_t playable = script.playableExchanges();
    std::cout << named << ": " << playable << " of " << script.exchanges.size() << " exchanges can be replayed"
              << (script.port.empty() ? std::string() : " on " + script.port) << "; " << cut << " cut off, "
              << script.badLines << " bad lines\n";
    // Exchanges on other ports do not fail the check, but one flaw does: 5 of 5 exchanges playable
    // with 1 bad line still gives 1.
    return playable > 0 && cut == 0 && script.badLines == 0 && !script.stepsLeftOut ? 0 : 1;
}

// An empty text leaves *out untouched, so that side of the range stays open. On failure the reason
// and the usage are already printed, and the caller only has to return.
bool parseBound(const std::string &text, const char *option, std::optional<linelog::TimeBound> *out,
                const std::string &program)
{
    if (text.empty())
        return true;
    std::string reason;
    *out = linelog::parseTimeBound(text, &reason);
    if (!*out) {
        std::cerr << program << ": " << option << " " << text << ": " << reason << "\n" << usage(program);
        return false;
    }
    return true;
}

} // namespace

int runReplay(const Options &options, const std::string &program)
{
    linelog::TimeRange range;
    if (!parseBound(options.from, "--from", &range.from, program) || !parseBound(options.to, "--to", &range.to, program))
        return 2;

    std::string error;
    const std::vector<std::string> files = replayFiles(options.replay, &error);
    if (files.empty()) {
        std::cerr << program << ": " << error << "\n";
        return 1;
    }
    ReplayScript script;
    try {
        script = loadReplayScript(files, range, [](const std::string &message) { std::cerr << message << "\n"; });
    } catch (const linelog::ReadingThreadsNotStarted &e) {
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    }
    // A log that is not there, or cannot be read, has been told as such: nothing to check or
    // serve, and no count of nothing.
    if (script.onlyUnreadableFiles)
        return 1;
    if (script.stepsLeftOut)
        std::cerr << program << ": " << options.replay << ": the log is longer than a replay takes ("
                  << ReplayScript::kMostSteps << " lines, some hours of Auto polling): only its beginning is "
                  << "replayed; choose a span with --from and --to\n";
    // Leaves before the signals are blocked and the terminal is made, so a check creates neither
    // device nor link.
    if (options.check)
        return check(script, options.replay);
    if (script.commands.empty()) {
        std::cerr << program << ": " << options.replay << ": the log has no exchange to replay"
                  << (range.bounded() ? " in the times given" : "") << "\n";
        return 1;
    }

    // Taken by sigtimedwait() below, before any thread starts, so no handler runs anywhere.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Threads inherit this mask from the thread that creates them, so it must be set before the
    // simulator starts its own. A signal that comes during the setup stays pending until the loop
    // takes it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<DeviceSimulator> device;
    try {
        device = std::make_unique<DeviceSimulator>(options.link);
    } catch (const std::exception &e) {
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    }
    ReplaySettings settings;
    settings.speed = options.speed;
    settings.loop = options.loop;
    settings.tell = [program](const std::string &message) { std::cerr << program << ": " << message << std::endl; };
    settings.replugged = [](const std::string &path) { std::cout << path << std::endl; };
    bool needsLink = false;
    // Only served steps count: a loss in a part that is not played needs no link.
    for (const ReplayStep &step : script.steps)
        needsLink = needsLink || (step.served && step.kind == ReplayStep::Kind::Lost);
    if (needsLink && options.link.empty())
        settings.tell("the log has the line lost and back; without --link the program cannot find the "
                      "device again after it (a pseudo-terminal never comes back)");

    // Declared after device, so it is destroyed first, while the simulator still exists.
    ReplayPlayer player(*device, script, settings);
    // The flush lets a program reading this through a pipe have the path at once.
    std::cout << device->slavePath() << std::endl;

    for (;;) {
        // 100 ms, which bounds how late the end of the replay is noticed.
        const timespec tick{0, 100'000'000};
        const int signal = sigtimedwait(&signals, nullptr, &tick);
        if (signal < 0) {
            // EAGAIN is a tick that passed without a signal; EINTR is an interrupted wait. Both go
            // on to the check for the end.
            if (errno != EAGAIN && errno != EINTR)
                break;
            // A zero timeout only asks whether the player is done, so signals are still taken
            // promptly.
            if (options.exitAtEnd && player.waitUntilFinished(std::chrono::milliseconds(0)))
                break;
            continue;
        }
        // SIGINT and SIGTERM end the replay; SIGHUP plugs the device in again.
        if (signal != SIGHUP)
            break;
        try {
            device->replug();
            std::cout << device->slavePath() << std::endl;
        } catch (const std::exception &e) {
            // A failed replug is told but does not end the loop, so another SIGHUP can try again.
            std::cerr << program << ": " << e.what() << "\n";
        }
    }
    return 0;
}

} // namespace devsim
