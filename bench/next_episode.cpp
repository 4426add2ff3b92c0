// korvid-bench next-episode [--seasons S] [--episodes E] [--runs R]: the time from the next-episode trigger to the
// dialog on the screen, for a series of S seasons of E episodes served by the stand-in Xtream panel on 127.0.0.1.
// Cold: nothing cached (download, parse off the GUI thread, cache write); cached: the parsed series comes from the
// JSON metadata cache. The window's clock is virtual and only moved by zero, so the wait is the app's own work and
// the local panel's. Prints cold_ms=<median> cached_ms=<median> over R runs, each with a series not seen before.
#include "app/foundation/globals.h"
#include "app/playback/next_episode_dialog.h"
#include "app/playback/series_helper.h"
#include "app/playback/video_control.h"
#include "app/shell/app.h"
#include "bench/bench_command.h"
#include "bench/bench_statistics.h"
#include "bench/bench_window.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"
#include "tests/peers/xtream_panel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace korvid;

playback::NextEpisodeDialog* openDialog(QWidget& view)
{
    for (const glaze::Route* route : glaze::UiKit::of(&view)->navigator().routes()) {
        if (auto* dialog = qobject_cast<playback::NextEpisodeDialog*>(route->widget()); dialog && !route->isFinished())
            return dialog;
    }
    return nullptr;
}

// Offers the next episode and waits for the dialog; its time in ms, or a negative number when none came in 60 s.
double timeToDialog(shell::App& app, glaze::VirtualClock& clock, QWidget& view)
{
    QElapsedTimer timer;
    timer.start();
    playback::series_helper::showNextEpisodeDialogIfSeries(
        app.playback(), {.showCountdown = true, .ignoreCooldown = true, .isManualCall = false});
    while (!openDialog(view)) {
        if (timer.elapsed() > 60'000)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        clock.advance(0);
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(openDialog(view), &escape);
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
    return ms;
}

using korvid::bench::median;

int nextEpisode(const QStringList& arguments)
{
    const int seasons = bench::optionValue(arguments, QStringLiteral("--seasons"), QStringLiteral("40")).toInt();
    const int episodes = bench::optionValue(arguments, QStringLiteral("--episodes"), QStringLiteral("50")).toInt();
    const int runs = bench::optionValue(arguments, QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    if (seasons <= 0 || episodes <= 1 || runs <= 0) {
        std::fprintf(stderr, "--seasons and --runs must be above 0, --episodes above 1\n");
        return 2;
    }
    // Caches and preferences go to a folder of this run only.
    QTemporaryDir folder;
    qputenv("XDG_CACHE_HOME", folder.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());

    peers::XtreamPanelOptions panelOptions;
    panelOptions.seasonsPerSeries = seasons;
    panelOptions.episodesPerSeason = episodes;
    peers::XtreamPanel panel(panelOptions);
    const QString panelUrl = QString::fromStdString(panel.start());

    bench::BenchWindow window(folder.filePath(QStringLiteral("preferences.json")));
    shell::App& app = window.app();
    glaze::VirtualClock& clock = window.clock();
    QWidget& view = window.view();
    window.addPanelSource(panelUrl);

    std::vector<double> cold;
    std::vector<double> cached;
    for (int run = 0; run < runs; ++run) {
        XStream episode;
        episode.seriesId = QString::number(1000 + run);
        episode.name = QStringLiteral("Show S01E01");
        episode.streamType = QStringLiteral("series");
        episode.streamId = episode.seriesId + QStringLiteral("1");
        episode.seriesName = QStringLiteral("Show");
        episode.containerExtension = QStringLiteral("mkv");
        bool launched = false;
        glaze::startGuarded(
            [](playback::PlaybackServices& target, XStream item, bool* flag) -> QCoro::Task<> {
                StreamLaunch launch{item, QStringLiteral("Panel")};
                co_await playback::launchVideoStream(target, std::move(launch));
                *flag = true;
            }(app.playback(), episode, &launched),
            {});
        while (!launched) {
            QCoreApplication::processEvents();
            clock.advance(10);
        }
        const double first = timeToDialog(app, clock, view);
        const double second = timeToDialog(app, clock, view);
        if (first < 0 || second < 0) {
            std::fprintf(stderr, "next-episode: no dialog within 60 s\n");
            return 1;
        }
        cold.push_back(first);
        cached.push_back(second);
    }
    panel.stop();
    std::printf("cold_ms=%.2f cached_ms=%.2f\n", median(cold), median(cached));
    bench::printResult({.items = static_cast<long long>(seasons) * episodes,
                        .seconds = std::nullopt,
                        .mbPerSecond = std::nullopt,
                        .withPeakRss = true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("next-episode", "[--seasons S] [--episodes E] [--runs R]", nextEpisode);
