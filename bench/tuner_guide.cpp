// korvid-bench tuner-guide [--channels C] [--programmes P]: a network tuner on 127.0.0.1 (discover port and web
// server) with C lineup channels and a cloud guide of P programmes per channel (100 x 420, the default, is about 5 MB).
// One window discovers it, reads its lineup and loads the guide into its catalogue, as a save of the tuner form does.
// Prints guide_bytes, programmes, seconds, max_gui_gap_ms (the longest pause of the GUI thread's event loop over
// the whole run) and max_gui_busy_ms (its longest stretch of CPU work between two turns), then the closing line.
#include "bench/bench_command.h"
#include "bench/child_stand_in.h"
#include "bench/pipeline_window.h"
#include "bench/ui_probes.h"

#include "app/foundation/globals.h"
#include "app/onboarding/source_forms.h"
#include "app/onboarding/tuner_discovery.h"
#include "app/sources/homerun_packets.h"

#include "tests/peers/tuner_discover_peer.h"
#include "tests/peers/tuner_web_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>

namespace korvid::bench {
namespace {

QCoro::Task<> discover(onboarding::TunerDiscovery& discovery, bool& done, QString& error)
{
    try {
        auto run = discovery.getHomeRunData(QString(), std::nullopt);
        co_await std::move(run);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    done = true;
}

qsizetype programmesOf(const ProviderData& catalogue)
{
    qsizetype count = 0;
    for (const auto& [key, list] : catalogue.epgProgs)
        count += static_cast<qsizetype>(list.size());
    return count;
}

int runTunerGuide(const QStringList& arguments)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    useSandbox(sandbox);
    const int channels = optionValue(arguments, QStringLiteral("--channels"), QStringLiteral("100")).toInt();
    const int programmes = optionValue(arguments, QStringLiteral("--programmes"), QStringLiteral("420")).toInt();

    peers::TunerDiscoverPeer device;
    peers::TunerWebOptions webOptions;
    webOptions.channels = channels;
    peers::TunerWebPeer web(webOptions);
    const std::string guide = peers::TunerWebPeer::guideBody(channels, programmes);
    const auto discoverPort = static_cast<quint16>(device.start());
    web.startDevice();
    web.setGuide(guide);

    PipelineWindow window(sandbox);
    onboarding::SourceForms::WindowServices services;
    services.mainScreen = [] {
        return std::optional<onboarding::SourceForms::MainScreen>();
    };
    const QHostAddress loopback(QStringLiteral("127.0.0.1"));
    services.tunerDiscovery.networks = [loopback] {
        return QList<onboarding::LocalNetwork>{{loopback, 32}};
    };
    services.tunerDiscovery.endpoints.mapLoopback(loopback, homerun::kControlPort, discoverPort);
    services.tunerDiscovery.endpoints.mapLoopback(loopback, homerun::kHttpPort, static_cast<quint16>(web.port()));
    services.tunerDiscovery.guideService = QString::fromStdString(web.baseUrl());
    services.tunerDiscovery.listenWindowMs = 200;
    onboarding::SourceForms forms(window.globals, services);

    // A window's network stack is warm long before a tuner is saved: its first use (plug-ins, TLS) is not measured.
    QNetworkReply* warm = forms.network().get(QNetworkRequest(QUrl(QString::fromStdString(web.baseUrl()))));
    QEventLoop warming;
    QObject::connect(warm, &QNetworkReply::finished, &warming, &QEventLoop::quit);
    warming.exec();
    warm->deleteLater();

    GapMeter gaps;
    QElapsedTimer elapsed;
    elapsed.start();
    bool done = false;
    QString error;
    auto running = discover(forms.tunerDiscovery(), done, error);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    const qsizetype loaded = programmesOf(window.globals.p);
    if (!error.isEmpty() || loaded != static_cast<qsizetype>(channels) * programmes) {
        std::fprintf(stderr, "load failed: %s (%lld programmes)\n", error.toUtf8().constData(),
                     static_cast<long long>(loaded));
        return 1;
    }
    std::printf("guide_bytes=%zu programmes=%lld seconds=%.3f max_gui_gap_ms=%.1f max_gui_busy_ms=%.1f\n", guide.size(),
                static_cast<long long>(loaded), seconds, gaps.maxGapMs(), gaps.maxBusyMs());
    printResult({loaded, seconds, std::nullopt, true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("tuner-guide", "tuner-guide [--channels C] [--programmes P]", runTunerGuide);

}  // namespace korvid::bench
