// korvid-bench stream-ingest --entries N [--m3u] [--whole]: serves a generated live list of N entries (an Xtream
// reply, or with --m3u a playlist) from a local stand-in in a child process and loads it into one window's
// catalogue by streaming ingestion, or with --whole through the catalogue worker. Prints first_channels_ms (to the
// first announcement of the source's channels), max_gui_gap_ms (the longest pause of the GUI thread's event
// loop), max_gui_busy_ms (the GUI thread's longest stretch of CPU work between two turns), max_gui_held_ms (the
// longest pause less the time the thread waited for a CPU), then the closing line.
#include "bench/bench_command.h"
#include "bench/catalogue_counts.h"
#include "bench/child_stand_in.h"
#include "bench/pipeline_window.h"
#include "bench/ui_probes.h"

#include "app/catalogue/catalogue_pipeline.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/preferences.h"

#include "tests/peers/playlist_host.h"
#include "tests/peers/xtream_panel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>
#include <memory>

namespace korvid::bench {
namespace {

constexpr int kStandInCategories = 500;

// Asks for the list once, so that generating it is not part of the measurement.
void warmUp(const QString& address)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
}

// The stand-in: prints "url=<list source address>" once its list is ready and serves until its input closes.
int runHost(const QStringList& arguments)
{
    const int entries = optionValue(arguments, QStringLiteral("--entries"), QStringLiteral("300000")).toInt();
    std::unique_ptr<peers::PeerServer> server;
    QString printed;
    if (arguments.contains(QStringLiteral("--m3u"))) {
        peers::PlaylistHostOptions options;
        options.entries = entries;
        options.groups = kStandInCategories;
        auto host = std::make_unique<peers::PlaylistHost>(options);
        host->start();
        printed = QString::fromStdString(host->playlistUrl());
        warmUp(printed);
        server = std::move(host);
    } else {
        peers::XtreamPanelOptions options;
        options.sizes.channels = entries;
        options.sizes.categories = kStandInCategories;
        auto panel = std::make_unique<peers::XtreamPanel>(options);
        const QString base = QString::fromStdString(panel->start());
        warmUp(base + QStringLiteral("/player_api.php?username=user&password=pass&action=get_live_streams"));
        printed = base;
        server = std::move(panel);
    }
    serveUntilInputCloses(printed);
    server->stop();
    return 0;
}

QCoro::Task<> ingest(CataloguePipeline& pipeline, ProviderDetails details, bool whole, bool& done, QString& error)
{
    try {
        if (whole) {
            ProviderRegistry registry;
            registry.insertOrAssign(details.name, Provider{details});
            auto task = pipeline.processor.processCategories(std::move(registry));
            co_await std::move(task);
        } else {
            const QList<DataType> types{DataType::channels};
            auto task = pipeline.streaming.processProviderDataStreaming(details.name, details, types);
            co_await std::move(task);
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    done = true;
}

int runStreamIngest(const QStringList& arguments)
{
    // The load writes the HTTP cache, the chunk cache and preferences: keep them in a folder of this run.
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    useSandbox(sandbox);
    const bool m3u = arguments.contains(QStringLiteral("--m3u"));
    const bool whole = arguments.contains(QStringLiteral("--whole"));
    ChildStandIn host;
    const QString address = host.start(QStringLiteral("stream-ingest-host"), arguments);
    if (address.isEmpty())
        return 1;

    PipelineWindow window(sandbox);
    Globals& globals = window.globals;
    CataloguePipeline& pipeline = window.pipeline;

    ProviderDetails details;
    details.name = QStringLiteral("Bench");
    details.vodEnabled = false;
    details.adultFilter = false;
    if (m3u) {
        details.m3uUrl = address;
    } else {
        details.url = address;
        details.username = QStringLiteral("user");
        details.password = QStringLiteral("pass");
    }
    // A window merges only the sources it holds.
    globals.pds.insertOrAssign(details.name, Provider{details});

    QElapsedTimer elapsed;
    qint64 firstChannelsMs = -1;
    pipeline.updates.onChannelUpdate().listen(&pipeline, [&](const QString& source) {
        if (source == details.name && firstChannelsMs < 0)
            firstChannelsMs = elapsed.elapsed();
    });
    GapMeter gaps;

    bool done = false;
    QString error;
    elapsed.start();
    auto running = ingest(pipeline, details, whole, done, error);
    while (!done || firstChannelsMs < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (done && elapsed.elapsed() > 600'000)
            break;
    }
    const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    host.stop();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "load failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    std::printf(
        "first_channels_ms=%lld seconds=%.3f max_gui_gap_ms=%lld max_gui_busy_ms=%.1f max_gui_held_ms=%.1f "
        "peak_rss_mb=%.1f\n",
        static_cast<long long>(firstChannelsMs), seconds, static_cast<long long>(gaps.maxGapMs()), gaps.maxBusyMs(),
        gaps.maxHeldMs(), peakRssMb());
    printResult({itemsOf(globals.p.chans), seconds, std::nullopt, true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("stream-ingest", "stream-ingest --entries N [--m3u] [--whole]", runStreamIngest);
KORVID_BENCH_COMMAND("stream-ingest-host",
                     "stream-ingest-host --entries N [--m3u]: the stand-in of stream-ingest, serving until its input "
                     "closes",
                     runHost);

}  // namespace korvid::bench
