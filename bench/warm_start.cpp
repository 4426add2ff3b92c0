// korvid-bench warm-start --m3u FILE --xmltv FILE [--runs N]: one window started cold against a local host that
// serves the playlist and the guide, then N fresh windows on the same caches. Per start it prints when the
// channels were in the catalogue, when the first guide pass had finished, how many requests the host had seen
// before the channels arrived, the longest gap between two turns of the GUI event loop, beside it the GUI thread's
// longest stretch of work (max_gui_busy_ms) and that stretch with the waits it blocked in (max_gui_held_ms), which
// other processes on a loaded machine do not lengthen, and the peak memory of that start (the process's high-water mark
// is reset before each one, so a warm start does not report the cold one's). A start's peak is taken over the start and
// the kSettleMs after it: the catalogue goes on working for a while after its channels are shown, and without the
// settling time a start whose guide pass ends early would stop measuring before that work while one with a longer pass
// would include it.
#include "app/epg/epg_pipeline.h"
#include "app/foundation/globals.h"
#include "app/foundation/provider_details.h"
#include "app/shell/app.h"
#include "app/playback/native_app_communication.h"
#include "bench/bench_command.h"
#include "bench/ui_probes.h"
#include "glaze/clock.h"
#include "glaze/linked_messenger.h"
#include "glaze/method_channel.h"
#include "glaze/plugins/plugin_registry.h"
#include "tests/peers/playlist_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace korvid::bench {

namespace {

constexpr int kWarmStartGiveUpMs = 1'800'000;
constexpr int kSettleMs = 5'000;

struct StartFigures {
    double channelsSeconds = -1;
    double guideSeconds = -1;
    std::size_t requestsBeforeChannels = 0;
    double maxGapMs = 0;
    double maxBusyMs = 0;
    double maxHeldMs = 0;
};

std::optional<std::string> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return bytes.toStdString();
}

// Resets the process's peak resident size (VmHWM) to its current size; false where the kernel does not allow it.
bool resetPeakRss()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

StartFigures startWindow(glaze::PluginRegistry& plugins, const peers::PlaylistHost& host)
{
    glaze::SystemClock clock;
    glaze::LinkedMessengers pipe;
    glaze::MethodChannel channel(pipe.host(), playback::nativeChannelName());
    channel.setMethodCallHandler([](const glaze::MethodCall& call, const glaze::MethodResult& result) {
        if (call.method == u"getWindowInfo")
            result.success(glaze::ValueMap{{QStringLiteral("isMasterWindow"), true}, {QStringLiteral("windowId"), 0}});
        else
            result.success();
    });
    QWidget view;
    view.resize(1280, 690);
    view.show();
    const std::size_t requestsBefore = host.requests().size();

    StartFigures figures;
    QElapsedTimer timer;
    timer.start();
    shell::App app({&view, &pipe.app(), &clock, &plugins, 0});
    qint64 lastTurnNs = timer.nsecsElapsed();
    GapMeter gaps;
    while (timer.elapsed() < kWarmStartGiveUpMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = timer.nsecsElapsed();
        figures.maxGapMs = std::max(figures.maxGapMs, static_cast<double>(now - lastTurnNs) / 1e6);
        lastTurnNs = now;
        const auto* lists = app.globals().p.chans.find(QStringLiteral("Bench"));
        if (figures.channelsSeconds < 0 && lists && !lists->empty()) {
            figures.channelsSeconds = static_cast<double>(now) / 1e9;
            figures.requestsBeforeChannels = host.requests().size() - requestsBefore;
        }
        const EpgBackgroundDownload& guide = app.epg().background;
        if (figures.guideSeconds < 0 && guide.passesRun() > 0 && !guide.running())
            figures.guideSeconds = static_cast<double>(now) / 1e9;
        if (figures.channelsSeconds >= 0 && figures.guideSeconds >= 0)
            break;
    }
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < kSettleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    figures.maxBusyMs = gaps.maxBusyMs();
    figures.maxHeldMs = gaps.maxHeldMs();
    return figures;
}

int warmStart(const QStringList& arguments)
{
    const auto value = [&](const char* name) {
        const qsizetype at = arguments.indexOf(QString::fromUtf8(name));
        return at >= 0 ? arguments.value(at + 1) : QString();
    };
    const int runs = value("--runs").isEmpty() ? 3 : value("--runs").toInt();
    const std::optional<std::string> playlist = readFile(value("--m3u"));
    // The guide is served straight from its file: a copy held here would hide what the window itself holds.
    const QString guide = value("--xmltv");
    if (!playlist || !QFile::exists(guide) || runs <= 0) {
        std::fprintf(stderr, "usage: warm-start --m3u FILE --xmltv FILE [--runs N]\n");
        return 2;
    }
    // Caches and preferences of this run only, never the user's.
    QTemporaryDir sandbox;
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, sandbox.filePath(QString::fromUtf8(variable)).toUtf8());

    peers::PlaylistHostOptions options;
    options.playlist = *playlist;
    options.guideFile = QFile::encodeName(guide).toStdString();
    peers::PlaylistHost host(options);
    host.start();

    glaze::PluginRegistry plugins(sandbox.filePath(QStringLiteral("preferences.json")));
    ProviderDetails details;
    details.name = QStringLiteral("Bench");
    details.m3uUrl = QString::fromStdString(host.playlistUrl());
    details.epgUrl = QString::fromStdString(host.guideUrl());
    ProviderRegistry registry;
    registry.insertOrAssign(details.name, Provider{details});
    plugins.preferences().set(QStringLiteral("providerDetails"), encodeProviderRegistry(registry));

    std::vector<double> warmChannels;
    for (int run = 0; run <= runs; ++run) {
        if (!resetPeakRss() && run == 0)
            std::fprintf(stderr, "cannot reset the peak memory figure: each start reports the process's peak so far\n");
        const StartFigures f = startWindow(plugins, host);
        if (f.channelsSeconds < 0) {
            std::fprintf(stderr, "the channels never arrived\n");
            return 1;
        }
        std::printf(
            "start=%s channels_seconds=%.3f guide_seconds=%.3f requests_before_channels=%zu "
            "max_gui_gap_ms=%.1f max_gui_busy_ms=%.1f max_gui_held_ms=%.1f peak_rss_mb=%.1f\n",
            run == 0 ? "cold" : "warm", f.channelsSeconds, f.guideSeconds, f.requestsBeforeChannels, f.maxGapMs,
            f.maxBusyMs, f.maxHeldMs, peakRssMb());
        std::fflush(stdout);
        if (run > 0)
            warmChannels.push_back(f.channelsSeconds);
        QCoreApplication::processEvents();
    }
    std::sort(warmChannels.begin(), warmChannels.end());
    printResult({runs, warmChannels[warmChannels.size() / 2], std::nullopt, true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("warm-start", "warm-start --m3u FILE --xmltv FILE [--runs N]", warmStart);

}  // namespace korvid::bench
