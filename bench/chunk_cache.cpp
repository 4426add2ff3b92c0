// korvid-bench chunk-cache N: writes N guide programmes through the chunk cache as one write session (chunks of
// 5,000 programmes, gzip level 6, finalized with its verification read), then visits every chunk and counts the
// programmes read back. mb_per_s: guide JSON (uncompressed) written plus read, per second of the whole run.
#include "bench/bench_command.h"

#include "app/caches/unified_chunk_cache.h"
#include "app/foundation/log/logger.h"
#include "glaze/clock.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

namespace korvid::bench {

namespace {

using json = nlohmann::ordered_json;

constexpr qint64 kProgrammesPerChunk = 5'000;
// Programme n belongs to channel n % 200, so a full chunk of 5,000 gives each channel 25
// programmes.
constexpr qint64 kChannels = 200;

json programme(qint64 n)
{
    // The 200 programmes of one round share a half-hour slot, and the next round starts 1,800
    // seconds later: n = 450 is in round 2 and starts at 1,700,003,600.
    const qint64 start = 1'700'000'000 + (n / kChannels) * 1'800;
    return json{{"start", start},
                {"stop", start + 1'800},
                {"title", "Programme " + std::to_string(n)},
                {"desc", "An episode of a long-running series, number " + std::to_string(n % 977) + "."},
                {"category", n % 3 == 0 ? "News" : "Drama"}};
}

// `ok` stays false until the last step of roundTrip, so each early return there counts as a
// failure without setting anything.
struct Totals {
    bool ok = false;
    qint64 programmesRead = 0;
    qint64 jsonBytes = 0;
};

// The calls build on one another: the session from beginIncrementalWrite is passed to each chunk
// write and to the finalizing, and the chunks are visited only once that has succeeded.
QCoro::Task<Totals> roundTrip(UnifiedChunkCache& cache, qint64 count)
{
    Totals totals;
    const QString key = QStringLiteral("processed-epg-fixed-bench");
    const auto session = co_await cache.beginIncrementalWrite(key, DataType::epg);
    if (!session)
        co_return totals;
    int index = 0;
    for (qint64 first = 0; first < count; first += kProgrammesPerChunk, ++index) {
        // The last chunk may be short: for 12,000 programmes the chunks hold 5,000, 5,000 and
        // 2,000, with indexes 0, 1 and 2.
        const qint64 last = std::min(count, first + kProgrammesPerChunk);
        json progs = json::object();
        // A channel's first programme needs no set-up: operator[] adds a null value for the new
        // name and push_back turns it into an array.
        for (qint64 n = first; n < last; ++n)
            progs["ch" + std::to_string(n % kChannels)].push_back(programme(n));
        json chunk{{"epg_chans", json::object()}, {"epg_progs", std::move(progs)}};
        // The size has to be taken before the chunk is moved into the cache. This extra
        // serialization falls within the time measured.
        totals.jsonBytes += static_cast<qint64>(chunk.dump().size());
        if (!co_await cache.writeIncrementalChunk(key, std::move(chunk), index, last - first, *session))
            co_return totals;
    }
    if (!co_await cache.finalizeIncrementalWrite(key, *session))
        co_return totals;
    // `totals` is captured by reference, which holds because the visit is awaited here, before
    // this coroutine's frame can go.
    co_await cache.forEachChunk(key, [&totals](json chunk, int) -> QCoro::Task<void> {
        for (const auto& [channel, progs] : chunk["epg_progs"].items())
            totals.programmesRead += static_cast<qint64>(progs.size());
        co_return;
    });
    co_await cache.deleteChunkedData(key);
    totals.jsonBytes *= 2;  // written once, read once
    totals.ok = true;
    co_return totals;
}

int runChunkCache(const QStringList& arguments)
{
    // With no argument, value(0) is an empty string, which does not parse, so a missing count ends
    // in the usage line as text or a negative number does.
    bool valid = false;
    const qint64 count = arguments.value(0).toLongLong(&valid);
    if (!valid || count <= 0) {
        std::fprintf(stderr, "usage: korvid-bench chunk-cache N\n");
        return 2;
    }
    glaze::SystemClock clock;
    Logger logger(clock);
    UnifiedChunkCache cache(logger, clock);
    Totals totals;
    bool done = false;
    QEventLoop loop;
    // The coroutine reaches its captures through this lambda object, so the lambda is a named
    // local that outlives the task.
    auto run = [&]() -> QCoro::Task<> {
        totals = co_await roundTrip(cache, count);
        done = true;
        loop.quit();
    };
    QElapsedTimer timer;
    timer.start();
    auto task = run();
    // The task starts running at the call and may finish before the loop does. A quit() made
    // before exec() has no effect, so entering the loop then would wait for ever.
    if (!done)
        loop.exec();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (!totals.ok || totals.programmesRead != count) {
        std::fprintf(stderr, "chunk-cache: round trip failed (%lld of %lld programmes read)\n",
                     static_cast<long long>(totals.programmesRead), static_cast<long long>(count));
        return 1;
    }
    // The byte total already covers both directions: 200 MiB of JSON written and read back in 4
    // seconds counts as 400 MiB and gives 100.
    printResult(
        {totals.programmesRead, seconds, static_cast<double>(totals.jsonBytes) / (1024.0 * 1024.0) / seconds, true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("chunk-cache", "chunk-cache N", runChunkCache);

}  // namespace korvid::bench
