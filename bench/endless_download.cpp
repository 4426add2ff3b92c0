// korvid-bench endless-download [--pause-ms N]: a playlist address that streams without end, tried as the add-source
// form tests it and then loaded by the catalogue worker, with the shipped download ceilings. The stand-in runs in this
// process and sends one piece of bytes again and again (N ms apart; 0: as fast as it can). Prints each step's answer
// and the peak RSS before and after: the growth stays far below the ceiling the body reaches.
#include "app/caches/file_cache_manager.h"
#include "app/catalogue/category_processing_worker.h"
#include "app/catalogue/worker_protocol.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_details.h"
#include "app/sources/m3u.h"
#include "bench/bench_command.h"
#include "glaze/clock.h"
#include "glaze/lifetime.h"
#include "glaze/value_json.h"
#include "glaze/worker.h"
#include "tests/peers/playlist_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>
#include <memory>

namespace korvid::bench {
namespace {

namespace cp = catalogue_protocol;

QCoro::Task<> testAddress(m3u::M3uTestContext& ctx, QString url, QString& answer, bool& done)
{
    auto testing = m3u::testM3U(ctx, std::move(url));
    answer = co_await std::move(testing);
    done = true;
}

void report(const char* step, const QString& answer, const QElapsedTimer& elapsed, double rssBefore)
{
    std::printf("%s: seconds=%.1f peak_rss_mb=%.1f growth_mb=%.1f answer=%s\n", step,
                static_cast<double>(elapsed.elapsed()) / 1000.0, peakRssMb(), peakRssMb() - rssBefore,
                answer.toUtf8().constData());
    std::fflush(stdout);
}

int runEndlessDownload(const QStringList& arguments)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, QFile::encodeName(sandbox.path() + u'/' + QString::fromLatin1(variable)));

    peers::PlaylistHost host;
    host.start();
    peers::PeerFaults endless;
    endless.endless = true;
    endless.endlessPauseMs = optionValue(arguments, QStringLiteral("--pause-ms"), QStringLiteral("0")).toInt();
    host.setDocument("/live.ts", std::string(188, '\x47'), "video/mp2t");
    host.setFaults("/live.ts", endless);
    const QString url = QString::fromStdString(host.baseUrl() + "/live.ts");

    glaze::SystemClock clock;
    Logger logger(clock);
    QNetworkAccessManager network;
    const double rssBefore = peakRssMb();
    std::printf("before: peak_rss_mb=%.1f\n", rssBefore);

    QElapsedTimer elapsed;
    elapsed.start();
    CCacheManager cache(logger, clock, network);
    glaze::Lifetime window;
    m3u::M3uTestContext ctx{logger, cache, {}, clock, window.watch()};
    QString answer;
    bool done = false;
    auto testing = testAddress(ctx, url, answer, done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    report("add_playlist_test", answer, elapsed, rssBefore);

    elapsed.restart();
    QString error;
    bool completed = false;
    {
        glaze::Worker worker(cp::kWorkerName, categoryProcessingEntrypoint());
        worker.setReceiver([&](glaze::Value message) {
            if (!message.isMap())
                return;
            if (message.map().contains(cp::kChunkComplete))
                completed = true;
            const glaze::Value& data = message.map().value(cp::kData);
            if (data.isMap() && data.map().contains(QStringLiteral("error")))
                error = data.map().value(QStringLiteral("error")).toString();
        });
        ProviderDetails source;
        source.m3uUrl = url;
        glaze::ValueMap request{{cp::kRequestId, QStringLiteral("endless")}};
        request.insert(QStringLiteral("Stream"), glaze::valueFromJson(source.toJson()));
        worker.send(request);
        while (!completed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    report("catalogue_load", error, elapsed, rssBefore);
    host.stop();
    printResult({std::nullopt, std::nullopt, std::nullopt, true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("endless-download", "endless-download [--pause-ms N]", runEndlessDownload);

}  // namespace korvid::bench
