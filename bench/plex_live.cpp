// korvid-bench plex-live [--channels N]: lists N live channels (default 1000) of a media server stand-in on
// 127.0.0.1 with their guide lineup, through a fresh Plex service's live-TV client, tunes one whose session
// appears at the first poll (after the client's 1.5 s wait), and plays the tuned stream (the transcoder's HLS,
// made by ffmpeg) through the host's player bridge until its first frame is painted, three times; prints the
// medians list_ms=<l> tune_ms=<t> first_frame_ms=<f>, the event loop's longest pause max_gui_gap_ms=<g> and the GUI
// thread's longest stretch of CPU work between two turns max_gui_busy_ms=<b> (which, unlike the pause, does not
// grow when other processes hold the machine), max_gui_held_ms=<h>, the longest pause less the time the GUI thread
// waited for a CPU (its work and its blocking waits), and each run's longest pauses in listing, tuning and playing on
// standard error.
#include "bench/bench_command.h"
#include "bench/bench_statistics.h"
#include "bench/finish_task.h"
#include "bench/player_bench_window.h"
#include "bench/ui_probes.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_client/token_store.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/scope.h"
#include "host/player/vlc_engine.h"
#include "tests/peers/media_origin.h"
#include "tests/peers/plex_peers.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace korvid::bench {

namespace {

using peers::PlexLiveTvRoutes;

constexpr int kRuns = 3;
constexpr const char* kEpg = "tv.epg.bench:1";

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int runPlexLive(const QStringList& arguments)
{
    const std::optional<int> channelsOption =
        countOption(arguments, QStringLiteral("--channels"), 1000, 1, "korvid-bench plex-live [--channels N]");
    if (!channelsOption)
        return 2;
    const int channels = *channelsOption;
    peers::PlexMediaServer media;
    media.start();
    media.setReply("/", PlexLiveTvRoutes::rootJson());
    media.setReply("/livetv/dvrs", PlexLiveTvRoutes::dvrsJson("dvr-1", "1", kEpg));
    media.setReply("/livetv/dvrs/1/channels", PlexLiveTvRoutes::channelsJson(channels));
    media.setReply(std::string("/") + kEpg + "/lineups/dvr/channels", PlexLiveTvRoutes::lineupJson(channels));
    media.liveTv().setSessionAfterPolls(1);
    QTemporaryDir mediaDir;
    peers::MediaOrigin origin(mediaDir.path().toStdString());
    origin.start();
    media.liveTv().setStartPlaylist(origin.hlsPlaylistWithAbsoluteSegments());

    QTemporaryDir dir;
    glaze::PreferencesStore store(dir.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(store);
    prefs.setString(plex::kAccountTokenKey, QStringLiteral("bench-token"));
    glaze::SystemClock clock;
    Logger logger(clock);
    plex::PlexServer server;
    server.name = QStringLiteral("Bench");
    server.clientIdentifier = QStringLiteral("server-1");
    server.owned = true;
    plex::PlexConnection connection;
    connection.uri = QUrl(QString::fromStdString(media.baseUrl()));
    connection.local = true;
    server.connections = {connection};

    std::array<double, kRuns> listMs{};
    std::array<double, kRuns> tuneMs{};
    std::array<double, kRuns> firstFrameMs{};
    std::size_t listed = 0;
    // The window's player, and the process's libVLC engine under it, exist before any Plex screen opens: making
    // the engine (its module bank), a window's player and the window's first expose (the first touch of its whole
    // backing store, tens of milliseconds of page faults on a virtual machine) are not the live TV's work. One
    // window per run, so that each run's player starts fresh.
    host::VlcEngine::instance();
    std::array<std::unique_ptr<PlayerBenchWindow>, kRuns> players;
    for (auto& player : players)
        player = std::make_unique<PlayerBenchWindow>();
    runFor(200);
    GapMeter gaps;
    try {
        for (std::size_t run = 0; run < kRuns; ++run) {
            const auto scope = std::make_shared<glaze::Scope>(clock);
            // A fresh service each run: nothing comes from the client's caches.
            const auto service = plex::PlexService::bootstrap(plex::PlexContext{scope, prefs, logger, nullptr});
            plex::PlexLiveTvClient& live = service->repository().liveTv();
            QElapsedTimer timer;
            timer.start();
            const std::vector<plex::PlexChannel> found = finish(live.listChannels(server, std::nullopt, false));
            listMs[run] = msSince(timer);
            const double listGap = gaps.phase();
            if (found.size() != static_cast<std::size_t>(channels) || !found.back().thumb)
                throw std::runtime_error("the channels came without their lineup");
            listed = found.size();
            timer.restart();
            const plex::PlexStream stream =
                finish(live.playChannel(server, *found.front().key, found.front().channelIdentifier, std::nullopt));
            tuneMs[run] = msSince(timer);
            const double tuneGap = gaps.phase();
            double playingSeconds = 0;
            double frameSeconds = 0;
            if (!runPlayerBench(*players[run], stream.uri.toString(QUrl::FullyEncoded), 1000, 0, &playingSeconds,
                                &frameSeconds))
                throw std::runtime_error("no picture from the tuned stream");
            firstFrameMs[run] = frameSeconds * 1000;
            std::fprintf(stderr, "run=%zu list_gap_ms=%.1f tune_gap_ms=%.1f play_gap_ms=%.1f\n", run, listGap, tuneGap,
                         gaps.phase());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plex-live: %s\n", error.what());
        return 1;
    }
    media.stop();
    origin.stop();
    std::printf(
        "list_ms=%.1f tune_ms=%.1f first_frame_ms=%.1f max_gui_gap_ms=%.1f max_gui_busy_ms=%.1f max_gui_held_ms=%.1f\n",
        median(listMs), median(tuneMs), median(firstFrameMs), gaps.maxGapMs(), gaps.maxBusyMs(), gaps.maxHeldMs());
    printResult(Result{static_cast<long long>(listed), std::nullopt, std::nullopt});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("plex-live", "plex-live [--channels N]", runPlexLive);

}  // namespace korvid::bench
