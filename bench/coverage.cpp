// korvid-bench coverage --channels N --sources K: one guide coverage check over a catalogue of N live channel entries
// in K sources, nine in ten of them with a programme on air in the window's current-programme cache. Times the
// check (the count and the sources' processed-guide ages) while watching the event loop's largest pause. Prints
// seconds=<s> max_gui_gap_ms=<g> before the closing line.
#include "app/caches/unified_chunk_cache.h"
#include "app/epg/epg_cache.h"
#include "app/epg/epg_cache_key.h"
#include "app/epg/epg_coverage_tracker.h"
#include "app/foundation/globals.h"
#include "bench/bench_command.h"
#include "bench/ui_probes.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace korvid::bench {

namespace {

// Channels are split by their index within the source: 0 to 499 go to category "0", and 500 starts
// category "1".
constexpr int kChannelsPerCategory = 500;

// Builds the catalogue straight in the globals. Index i restarts at 0 for each source, so stream
// ids and channel names repeat between sources, while guide ids do not.
void fillSourcesWithGuides(Globals& globals, int channels, int sources)
{
    // Programme times are in seconds, the clock's in milliseconds.
    const qint64 now = globals.clock().nowMs() / 1000;
    for (int s = 0; s < sources; ++s) {
        const QString source = QStringLiteral("Source %1").arg(s + 1);
        ProviderDetails details;
        details.name = source;
        details.url = QStringLiteral("http://127.0.0.1:9");
        globals.pds.insertOrAssign(source, Provider{details});
        // The first sources take one channel more until the remainder is used up: 10 channels in 3
        // sources give 4, 3 and 3. The counts add up to `channels`, which the exit code of
        // runCoverage relies on.
        const int count = channels / sources + (s < channels % sources ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            XChannel channel;
            channel.streamId = i + 1;
            channel.name = QStringLiteral("Channel %1").arg(i + 1);
            // The source number is part of the guide id, so no two channels share a programme list
            // and the one in ten without a guide cannot pick up another source's.
            channel.epgChannelId = QStringLiteral("s%1.ch%2.tv").arg(s).arg(i);
            // Indexes 9, 19, 29 and so on get no programme.
            if (i % 10 != 9) {
                EpgProg programme;
                // Began ten minutes ago and ends in an hour, so it stays on air throughout any run
                // shorter than that.
                programme.start = now - 600;
                programme.end = now + 3600;
                programme.title = QStringLiteral("On air on %1").arg(i);
                globals.p.epgProgs[channel.epgChannelId].push_back(std::move(programme));
            }
            // The channel is moved away last, since its guide id is still needed above as the key
            // for the programme.
            globals.p.chans[source][QString::number(i / kChannelsPerCategory)].push_back(std::move(channel));
        }
    }
}

int runCoverage(const QStringList& arguments)
{
    // Declared first and so destroyed last: the folder is removed only after the stores and caches
    // built below are gone.
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    // The variables are set before the globals and the chunk cache are created, so that these
    // start out with the sandbox in place.
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, QFile::encodeName(sandbox.path() + u'/' + QString::fromLatin1(variable)));
    const int channels = std::max(1, intArgument(arguments, QStringLiteral("--channels"), 300'000));
    // No more sources than channels, so each source gets at least one. The minimum of 1 for
    // `channels` also keeps the bounds in order, which std::clamp requires.
    const int sources = std::clamp(intArgument(arguments, QStringLiteral("--sources"), 5), 1, channels);

    glaze::SystemClock clock;
    glaze::PreferencesStore store(sandbox.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(store);
    Globals globals(clock, prefs);
    fillSourcesWithGuides(globals, channels, sources);
    EpgCache cache(globals);
    // Refreshed after the filling, because hasProgramOnAir below answers from this cache and not
    // from the globals.
    cache.refreshCache();
    UnifiedChunkCache chunks(globals.logger(), clock);
    // Only the on-air question and the guide's age do real work here. The hooks for loading a
    // stored guide and for downloading return at once, so neither adds disk or network time to the
    // check.
    EpgCoverageTracker tracker({
        .globals = globals,
        .appStartTime = clock.now(),
        .hasProgramOnAir = [&cache](const QString& id) { return cache.getCurrentProgram(id).has_value(); },
        .guideCacheTime = [&chunks](QString source) -> QCoro::Task<std::optional<QDateTime>> {
            const std::optional<ChunkMetadata> metadata = co_await chunks.getMetadata(getEpgCacheKey(source));
            co_return metadata ? std::optional(metadata->lastUpdated) : std::nullopt;
        },
        .loadCachedGuide = [](QString) -> QCoro::Task<bool> { co_return false; },
        .downloadAllGuides = []() -> QCoro::Task<> { co_return; },
    });

    // The meter needs one tick as a starting point before it can record a gap, so the loop runs
    // for a moment before the check begins.
    GapMeter gaps;
    runFor(50);
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    // The tracker and the flag are passed as parameters, not captured: the lambda is a temporary
    // that is gone after this statement, while the coroutine's frame keeps its parameters across
    // each suspension.
    glaze::startGuarded(
        [](EpgCoverageTracker& t, bool& finished) -> QCoro::Task<> {
            co_await t.checkCurrentCoverage(true);
            finished = true;
        }(tracker, done),
        {});
    // The meter's 1-ms timer also fires in this loop, so events keep coming while the check is
    // suspended.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double maxGap = gaps.maxGapMs();

    std::printf("seconds=%.4f max_gui_gap_ms=%.1f channels_with_epg=%lld of %lld\n", seconds, maxGap,
                static_cast<long long>(tracker.figures().withEpg), static_cast<long long>(tracker.figures().total));
    Result result;
    result.items = tracker.figures().total;
    result.seconds = seconds;
    printResult(result);
    // Fails unless the tracker counted exactly the channels that were created, so a check that
    // skipped some cannot pass as a fast one.
    return tracker.figures().total == channels ? 0 : 1;
}

}  // namespace

KORVID_BENCH_COMMAND("coverage", "coverage --channels N --sources K", runCoverage);

}  // namespace korvid::bench
