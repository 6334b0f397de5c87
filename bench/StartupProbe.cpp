/*
 * Runs the program's start-up in this process and times it from the launch. An event filter on the
 * application notes the first expose and ends the event loop, and the result line is printed only
 * after that. Failures go to stderr with exit code 1, so the bench finds no figures on stdout.
 */
#include "StartupProbe.h"

#include "ElexsLibrary.h"
#include "ProcessFigures.h"
#include "Velorin.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

// Nanoseconds from this process's launch to now.
class SinceLaunch {
public:
    // The origin and every later reading must come from the same clock, so each branch sets both.
    // Text that is empty or has anything after the number is refused, and the process start time
    // is used, or the present moment if that is not available.
    SinceLaunch()
    {
        if (const char *text = std::getenv(kLaunchTimeVariable)) {
            char *end = nullptr;
            const long long launched = std::strtoll(text, &end, 10);
            if (end != text && *end == '\0') {
                m_origin = launched;
                m_clock = CLOCK_MONOTONIC; // the steady clock of the bench that set it
                return;
            }
        }
        m_origin = processStartBoottimeNs().value_or(now(CLOCK_BOOTTIME));
        m_clock = CLOCK_BOOTTIME;
    }

    double elapsedMs() const { return double(now(m_clock) - m_origin) / 1e6; }

private:
    static long long now(clockid_t clock)
    {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    long long m_origin = 0;
    clockid_t m_clock = CLOCK_MONOTONIC;
};

// Notes the first expose of any window of the application: the moment the window is on screen.
class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(const SinceLaunch &clock) : m_clock(clock) {}
    std::optional<double> exposedMs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first expose counts; an expose event also arrives when a window gets hidden,
        // hence the isExposed() check.
        if (event->type() == QEvent::Expose && !exposedMs) {
            const auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed()) {
                exposedMs = m_clock.elapsedMs();
                // The expose may come during show(), before exec() runs, when a direct quit()
                // would have no effect. The zero timer fires once the loop is running.
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        }
        // False passes the event on, so the window still handles it and paints.
        return false;
    }

private:
    const SinceLaunch &m_clock;
};

} // namespace

int runStartupProbe(int argc, char **argv)
{
    // Made before QApplication, so that even the last fallback origin includes Qt's own start-up.
    const SinceLaunch sinceLaunch;
    // From here on the same steps as velorin's main.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velorin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velorin/velorin.ico")));
    ExposeWatch watch(sinceLaunch);
    app.installEventFilter(&watch);

    ElexsLibrary link;
    Velorin window(link);
    bool told = false;
    // A modal box would wait for a click that never comes.
    window.setMessagePresenter([&](const QString &) { told = true; });
    window.Form_Load();
    const double loadedMs = sinceLaunch.elapsedMs();
    window.show();
    // Ends the loop if no expose comes; 10 s is shorter than the 15 s the bench waits for the
    // line.
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();

    if (!watch.exposedMs) {
        std::fprintf(stderr, "startup probe: the window was never exposed\n");
        return 1;
    }
    if (told) {
        std::fprintf(stderr, "startup probe: the window could not open its port\n");
        return 1;
    }
    std::printf("startup-probe exposed-ms=%.3f loaded-ms=%.3f\n", *watch.exposedMs, loadedMs);
    std::fflush(stdout);
    return 0;
}
