// korvid-bench free-streams [--entries N]: the free-streams index and an N-entry playlist (default 100000) from
// local stand-ins on 127.0.0.1, through the app's own cache and loading functions, three times with an empty cache;
// prints the preview's "Loaded <count> channels from <file> in <ms>ms" line of each run and the median
// index_cold_ms=<c> index_cached_ms=<w> (the index downloaded, then served from the cache).
#include "bench/bench_command.h"
#include "bench/bench_statistics.h"
#include "bench/finish_task.h"

#include "app/caches/file_cache_manager.h"
#include "app/foundation/log/logger.h"
#include "app/onboarding/free_streams_channels.h"
#include "app/onboarding/free_streams_repository.h"
#include "glaze/clock.h"
#include "tests/peers/catalogue_generator.h"
#include "tests/peers/http_origin.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace korvid::bench {

namespace {

using namespace korvid::onboarding;

// An odd number of runs, so the median is one of the measured times.
constexpr int kIndexRuns = 3;

// Builds the index reply, a JSON array with one file entry per playlist, whose download addresses
// point back at the same local server.
std::string listingOf(const std::string& base)
{
    std::string listing = "[";
    for (const char* country : {"us", "us_pluto", "fr", "de", "it", "es", "gb", "ca", "br", "jp", "in", "mx"}) {
        // Once an entry follows the opening bracket the length is above 1, so a comma goes before
        // each entry except the first.
        if (listing.size() > 1)
            listing += ",";
        const std::string name = std::string(country) + ".m3u";
        listing += R"({"type":"file","name":")" + name + R"(","download_url":")" + base + "/streams/" + name + R"("})";
    }
    return listing + "]";
}

int runFreeStreams(const QStringList& arguments)
{
    const std::optional<int> entriesOption =
        countOption(arguments, QStringLiteral("--entries"), 100000, 0, "korvid-bench free-streams [--entries N]");
    // No usable count ends the run with code 2 before the server is started.
    if (!entriesOption)
        return 2;
    const int entries = *entriesOption;
    peers::HttpOrigin origin;
    const std::string base = origin.start();
    // The path carries the same "community" and "playlists" as the configuration below; change
    // them together, or the repository asks for an index that is not served.
    origin.set("/repos/community/playlists/contents/streams", peers::OriginResource::text(listingOf(base)));
    // The listing names twelve files but only this one gets a body. The run loads whichever
    // playlist is recommended first, so for the US locale that has to be us.m3u.
    origin.set("/streams/us.m3u", peers::OriginResource::text(peers::m3uPlaylist(entries, 200, base + "/live")));
    const FreeStreamsIndexConfig config{QString::fromStdString(base), QStringLiteral("community"),
                                        QStringLiteral("playlists")};

    glaze::SystemClock clock;
    const Logger logger(clock);
    QNetworkAccessManager network;
    const FreeStreamsTables tables;
    std::array<double, kIndexRuns> cold{};
    std::array<double, kIndexRuns> cached{};
    // Overwritten in each run, so the closing line gives the last run's count, not a sum.
    std::size_t channels = 0;
    try {
        for (int run = 0; run < kIndexRuns; ++run) {
            CCacheManager cache(logger, clock, network);
            // Emptied at the start of each run, and the repository is created anew as well, so the
            // first load finds nothing left by the run before.
            cache.emptyCache();
            FreeStreamsRepository repository(cache, clock, logger, tables, config);
            const LocaleCodes locale{QStringLiteral("en"), QStringLiteral("US")};
            QElapsedTimer timer;
            timer.start();
            // finish() blocks on a local event loop until the load ends and rethrows its
            // exception, which the handler below turns into exit code 1.
            const FreeStreamsResult first = finish(repository.load(locale, {}));
            cold[static_cast<std::size_t>(run)] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            timer.restart();
            // Same repository, same locale: only the time matters, so the result is dropped.
            finish(repository.load(locale, {}));
            cached[static_cast<std::size_t>(run)] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            // Checked before front() is used, which is undefined on an empty list. Throwing sends
            // this case down the same path as a failed load.
            if (first.recommended.empty())
                throw std::runtime_error("the index gave no recommended playlist");
            // Runs after both times have been taken, so the size set by --entries does not enter
            // either index figure.
            channels =
                finish(loadFreePlaylistChannels(cache, logger, clock, {}, *first.recommended.front().playlist)).size();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "free-streams: %s\n", error.what());
        return 1;
    }
    origin.stop();
    // With three runs the median drops a single outlier: 40, 12 and 15 ms give 15.
    std::printf("index_cold_ms=%.1f index_cached_ms=%.1f\n", median(cold), median(cached));
    printResult(Result{static_cast<long long>(channels), std::nullopt, std::nullopt});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("free-streams", "free-streams [--entries N]", runFreeStreams);

}  // namespace korvid::bench
