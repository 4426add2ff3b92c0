// korvid-bench catalogue --channels N --movies N --series N [--categories N]: serves a generated catalogue from the
// local Xtream stand-in and loads it end to end through the catalogue worker into one window's catalogue, with a
// 16 ms GUI-thread heartbeat that reports the longest time the GUI thread was held. The stand-in runs in a child
// process (catalogue-panel), so that the peak RSS is the loading side's alone, not its replies held for serving.
#include "bench/bench_command.h"
#include "bench/catalogue_counts.h"
#include "bench/child_stand_in.h"
#include "bench/pipeline_window.h"

#include "app/catalogue/catalogue_pipeline.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/preferences.h"

#include "tests/peers/xtream_panel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <optional>

namespace korvid::bench {
namespace {

// Asks the stand-in for every list once, so that generating the replies is not part of the measurement.
void warmUpEveryList(const std::string& baseUrl)
{
    QNetworkAccessManager network;
    for (const char* action : {"get_live_categories", "get_live_streams", "get_vod_categories", "get_vod_streams",
                               "get_series_categories", "get_series"}) {
        QNetworkReply* reply = network.get(QNetworkRequest(
            QUrl(QString::fromStdString(baseUrl + "/player_api.php?username=user&password=pass&action=" + action))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
    }
}

QCoro::Task<> load(CategoryDataProcessor& processor, ProviderRegistry registry, bool& done, QString& error)
{
    try {
        auto task = processor.processCategories(std::move(registry));
        co_await std::move(task);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    done = true;
}

peers::XtreamPanelOptions panelOptions(const QStringList& arguments)
{
    peers::XtreamPanelOptions options;
    options.sizes.channels = intArgument(arguments, QStringLiteral("--channels"), 100'000);
    options.sizes.movies = intArgument(arguments, QStringLiteral("--movies"), 100'000);
    options.sizes.series = intArgument(arguments, QStringLiteral("--series"), 20'000);
    options.sizes.categories = intArgument(arguments, QStringLiteral("--categories"), 500);
    return options;
}

// The stand-in of `catalogue`: prints "url=<base address>" once its replies are ready and serves until its
// standard input closes.
int runPanel(const QStringList& arguments)
{
    peers::XtreamPanel panel(panelOptions(arguments));
    const std::string base = panel.start();
    warmUpEveryList(base);
    serveUntilInputCloses(QString::fromStdString(base));
    panel.stop();
    return 0;
}

int runCatalogue(const QStringList& arguments)
{
    // The load writes the HTTP cache and preferences: keep them in a folder of this run.
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    useSandbox(sandbox);
    ChildStandIn panel;
    const QString base = panel.start(QStringLiteral("catalogue-panel"), arguments);
    if (base.isEmpty())
        return 1;

    PipelineWindow window(sandbox);
    Globals& globals = window.globals;
    CataloguePipeline& pipeline = window.pipeline;

    Provider source;
    source.details.name = QStringLiteral("Bench");
    source.details.url = base;
    source.details.username = QStringLiteral("user");
    source.details.password = QStringLiteral("pass");
    source.details.adultFilter = false;
    ProviderRegistry registry;
    registry.insertOrAssign(source.details.name, source);
    // A window merges only the sources it holds.
    window.globals.pds.insertOrAssign(source.details.name, source);

    QElapsedTimer sinceTick;
    qint64 largestGapMs = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { largestGapMs = std::max(largestGapMs, sinceTick.restart()); });

    bool done = false;
    QString error;
    QElapsedTimer elapsed;
    elapsed.start();
    sinceTick.start();
    heartbeat.start(16);
    auto running = load(pipeline.processor, registry, done, error);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    heartbeat.stop();
    panel.stop();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "load failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    const ProviderData& p = globals.p;
    std::printf("max_gui_gap_ms=%lld\n", static_cast<long long>(largestGapMs));
    printResult({itemsOf(p.chans) + itemsOf(p.vodStreams) + itemsOf(p.seriesStreams), seconds, std::nullopt, true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("catalogue", "catalogue --channels N --movies N --series N [--categories N]", runCatalogue);
KORVID_BENCH_COMMAND("catalogue-panel",
                     "catalogue-panel --channels N --movies N --series N [--categories N]: the "
                     "stand-in of catalogue, serving until its input closes",
                     runPanel);

}  // namespace korvid::bench
