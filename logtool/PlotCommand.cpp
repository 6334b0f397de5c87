// velorin-log plot: the sample over time as a PNG or SVG picture, faults marked. It reads its
// logs twice (the first time for the span of the time axis), so it takes files, not standard
// input, and works with no display: the picture is painted off screen.
#include "CommandStart.h"
#include "Commands.h"
#include "LineLog.h"
#include "InputCheck.h"
#include "LogOptions.h"
#include "OutputFile.h"
#include "PlotPicture.h"
#include "PlotSvg.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const char kUsage[] =
    "Usage: velorin-log plot [LOG...] -o FILE.png|FILE.svg [--size WxH] [--from TIME] [--to TIME]\n"
    "A picture of the right readout (the sample) at the end of each exchange over time, with\n"
    "crop commands, missing and stale bytes, lost lines and stuck output marked; the record when\n"
    "no log is named. Default size 1200x600. TIME: log seconds (754.2), clock time\n"
    "(2026-12-19T10:32:05) or a time of day (12:15:41). See velorin-log(1).\n";

enum class Format { Png, Svg };

bool endsWith(const std::string &text, const char *suffix)
{
    const std::string tail(suffix);
    if (text.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = text[text.size() - tail.size() + i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != tail[i])
            return false;
    }
    return true;
}

// Qt's painting needs an application object; the off-screen platform is chosen here, so the
// command works over ssh or from cron, whatever the environment says.
std::unique_ptr<QGuiApplication> startPainting()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own notes about the session (no XDG_RUNTIME_DIR under cron, say) say nothing to
    // someone asking for a picture; the command tells its own errors.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "velorin-log plot: %s\n", message.toLocal8Bit().constData());
    });
    static int argc = 1;
    static char name[] = "velorin-log";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

bool paintPng(const PlotPicture &picture, QByteArray *out)
{
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    if (image.isNull())
        return false;
    QPainter painter(&image);
    picture.paint(painter);
    painter.end();
    QBuffer buffer(out);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
}

} // namespace

int runPlotCommand(int argc, char **argv)
{
    AcceptedLogOptions accepted{"plot", kUsage};
    accepted.output = true;
    accepted.outputRequired = true;
    accepted.size = true;
    accepted.standardInput = false;
    int status = 0;
    const std::optional<LogOptions> options = parseLogOptions(argc, argv, accepted, &status);
    if (!options)
        return status;
    Format format;
    if (endsWith(options->output, ".png")) {
        format = Format::Png;
    } else if (endsWith(options->output, ".svg")) {
        format = Format::Svg;
    } else {
        std::fprintf(stderr, "velorin-log plot: %s: the picture's name must end in .png or .svg\n%s",
                     options->output.c_str(), kUsage);
        return 2;
    }
    if (format == Format::Svg && !svgCanBePainted()) {
        std::fprintf(stderr, "velorin-log plot: %s: this velorin-log was built without Qt's SVG module; draw a .png, "
                             "or the .svg with velorin-log on Linux\n", options->output.c_str());
        return 1;
    }

    // The picture's file is checked before the logs are read: it must not be one of them.
    OutputFile out("plot", options->output);
    if (!out.open(options->logs))
        return 1;

    // First reading: the span of the time axis, from the exchanges' first lines alone. Its bad
    // lines are told; the second reading's would be the same lines again, so they are not.
    PlotAxis axis;
    linelog::AssemblerOptions firstLinesOnly;
    firstLinesOnly.keepLines = false;
    const linelog::ReadFigures figures = linelog::readExchanges(
        options->logs,
        [&](linelog::Item &&item) {
            if (const auto *exchange = std::get_if<linelog::Exchange>(&item)) {
                if (options->range.contains(exchange->first.line.micros, exchange->first.clock))
                    axis.take(item);
            }
        },
        linelog::tellProblemOnStderr, firstLinesOnly);
    if (tellNoLineWasOne("plot", options->logs, figures) || figures.onlyUnreadableFiles())
        return 1;
    PlotPicture picture(axis, options->width, options->height);
    linelog::readExchanges(
        options->logs,
        [&](linelog::Item &&item) {
            const linelog::LogLine &first = std::holds_alternative<linelog::Exchange>(item)
                                                ? std::get<linelog::Exchange>(item).first
                                                : std::get<linelog::OutsideLine>(item).line;
            if (options->range.contains(first.line.micros, first.clock))
                picture.take(item);
        },
        [](const std::string &, std::uint64_t, const std::string &) {});
    picture.finish();

    const std::unique_ptr<QGuiApplication> application = startPainting();
    prepareFacesForPainting();
    // Painted in memory and written in one place with every other command's output: checked to
    // its end, the file replaced only once it is whole.
    QByteArray bytes;
    if (!(format == Format::Png ? paintPng(picture, &bytes) : paintSvg(picture, &bytes))) {
        std::fprintf(stderr, "velorin-log plot: cannot paint the picture (%dx%d pixels)\n", picture.width(),
                     picture.height());
        return 1;
    }
    out.write(bytes.constData(), std::size_t(bytes.size()));
    status = out.finish(readingStatus(figures));
    if (status == 0 && picture.exchangesDrawn() == 0)
        std::fprintf(stderr, "velorin-log plot: no exchange to draw%s; the picture says so\n",
                     options->range.bounded() ? " between --from and --to" : " in the log");
    tellReadingEnd("plot", figures);
    return status;
}
