// korvid-bench launch [--history N] [--launches M]: the app's own time per launch (movie and channel launches
// alternating) with N movies already in the stream history, the window's and the stored one, to which every movie
// launch adds. The window's clock is virtual, so the launch's deliberate waits cost nothing; a host end answers
// every call at once and reports "Buffering" after each media. Prints launch_ms_median=<m> launch_ms_max=<x> and
// the GUI thread's largest gap per launch, the longest stretch it spent without coming back to its event loop:
// gap_ms_median=<m> gap_ms_max=<x> (over the launches).
#include "app/foundation/globals.h"
#include "app/foundation/history_list.h"
#include "app/foundation/stream_history.h"
#include "app/playback/video_control.h"
#include "app/shell/app.h"
#include "bench/bench_command.h"
#include "bench/bench_statistics.h"
#include "bench/bench_window.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// The longest of the stretches timed with it, in ms.
class LongestStretch {
public:
    template <typename Work>
    void time(Work&& work)
    {
        QElapsedTimer timer;
        timer.start();
        std::forward<Work>(work)();
        _longestMs = std::max(_longestMs, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    [[nodiscard]] double longestMs() const { return _longestMs; }

private:
    double _longestMs = 0;
};

// Runs the event loop and the virtual clock until done. Each round of events and each clock step is one stretch
// of the GUI thread (a round of several events counts whole, so the gap is never under-reported).
void drive(glaze::VirtualClock& clock, const bool& done, LongestStretch& gap)
{
    while (!done) {
        gap.time([] { QCoreApplication::processEvents(); });
        gap.time([&clock] { clock.advance(10); });
    }
}

using korvid::bench::median;

int launch(const QStringList& arguments)
{
    using namespace korvid;
    const int historySize = bench::optionValue(arguments, QStringLiteral("--history"), QStringLiteral("50000")).toInt();
    const int launches = bench::optionValue(arguments, QStringLiteral("--launches"), QStringLiteral("20")).toInt();
    if (historySize < 0 || launches <= 0) {
        std::fprintf(stderr, "--history must be 0 or more and --launches above 0\n");
        return 2;
    }
    QTemporaryDir folder;
    bench::BenchWindow window(folder.filePath(QStringLiteral("preferences.json")));
    shell::App& app = window.app();
    glaze::VirtualClock& clock = window.clock();
    window.addPanelSource(QStringLiteral("http://127.0.0.1:9"));
    Globals& globals = app.globals();
    for (int i = 0; i < historySize; ++i) {
        XStream old;
        old.name = QStringLiteral("Movie %1 (2001)").arg(i);
        old.streamId = QString::number(i);
        old.streamType = QStringLiteral("movie");
        old.containerExtension = QStringLiteral("mp4");
        globals.streamHistory.push_back(XStreamHistory{QStringLiteral("Panel"), QString(), i, old, 0});
    }
    globals.prefs().setString(kStreamHistoryKey, QString::fromStdString(historyJson(globals.streamHistory).dump()));
    globals.prefs().store().flush();

    std::vector<double> ms;
    std::vector<double> gaps;
    for (int i = 0; i < launches; ++i) {
        bool done = false;
        LongestStretch gap;
        QElapsedTimer timer;
        timer.start();
        // A coroutine runs up to its first wait when it is made: that stretch is part of the launch's gap.
        gap.time([&] {
            QCoro::Task<> task = [](playback::PlaybackServices& target, int n) -> QCoro::Task<> {
                if (n % 2 == 0) {
                    XStream movie;
                    movie.name = QStringLiteral("Bench Movie %1 (2020)").arg(n);
                    movie.streamId = QString::number(900'000 + n);
                    movie.streamType = QStringLiteral("movie");
                    movie.containerExtension = QStringLiteral("mp4");
                    StreamLaunch launch{movie, QStringLiteral("Panel")};
                    co_await playback::launchVideoStream(target, std::move(launch));
                } else {
                    XChannel channel;
                    channel.name = QStringLiteral("Bench Channel %1").arg(n);
                    channel.streamId = n;
                    // Named first: GCC 12 destroys a temporary argument made inside co_await twice.
                    ExtendedChannelInfo launch{channel, QStringLiteral("Panel"), QStringLiteral("1")};
                    co_await playback::launchVideo(target, std::move(launch));
                }
            }(app.playback(), i);
            glaze::startGuarded(
                [](QCoro::Task<> inner, bool* flag) -> QCoro::Task<> {
                    co_await std::move(inner);
                    *flag = true;
                }(std::move(task), &done),
                {});
        });
        drive(clock, done, gap);
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        gaps.push_back(gap.longestMs());
    }
    std::printf("launch_ms_median=%.2f launch_ms_max=%.2f gap_ms_median=%.2f gap_ms_max=%.2f\n", median(ms),
                *std::max_element(ms.begin(), ms.end()), median(gaps), *std::max_element(gaps.begin(), gaps.end()));
    bench::printResult({.items = launches,
                        .seconds = std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0,
                        .mbPerSecond = std::nullopt,
                        .withPeakRss = true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("launch", "launch [--history N] [--launches M]", launch);
