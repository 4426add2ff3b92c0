// korvid-bench channel-lookup --channels N [--lookups M]: the lookup of a live channel by its source and stream id
// over a catalogue of N channels in four sources of 200-channel categories. Each lookup asks the last source for an
// id of its own while another source plays, so every lookup walks part of that source; one in four asks for an id
// it does not have, which walks all of it. Prints ms_per_lookup=<x> before the closing line.
#include "app/catalogue/channel_lookup.h"
#include "app/foundation/globals.h"
#include "bench/bench_command.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kSources = 4;
constexpr int kLookupChannelsPerCategory = 200;

int channelLookup(const QStringList& arguments)
{
    using namespace korvid;
    const int channels = bench::optionValue(arguments, QStringLiteral("--channels"), QStringLiteral("100000")).toInt();
    const int lookups = bench::optionValue(arguments, QStringLiteral("--lookups"), QStringLiteral("400")).toInt();
    if (channels < kSources || lookups <= 0) {
        std::fprintf(stderr, "--channels must be at least %d and --lookups above 0\n", kSources);
        return 2;
    }
    QTemporaryDir dir;
    glaze::PreferencesStore store(dir.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(store);
    glaze::SystemClock clock;
    Globals globals(clock, prefs);
    const int perSource = channels / kSources;
    qint64 nextId = 1;
    for (int s = 0; s < kSources; ++s) {
        const QString source = QStringLiteral("Source %1").arg(s + 1);
        ProviderDetails details;
        details.name = source;
        globals.pds.insertOrAssign(source, Provider{details});
        for (int i = 0; i < perSource; ++i) {
            const QString category = QString::number(i / kLookupChannelsPerCategory);
            if (i % kLookupChannelsPerCategory == 0)
                globals.p.cats[source][category].categoryId = category;
            XChannel channel;
            channel.streamId = nextId++;
            channel.name = QStringLiteral("Channel %1").arg(channel.streamId);
            channel.categoryId = category;
            globals.p.chans[source][category].push_back(std::move(channel));
        }
    }
    globals.currentProviderName = QStringLiteral("Source 1");
    const qint64 lastSourceFirst = nextId - perSource;
    const QString lastSource = QStringLiteral("Source %1").arg(kSources);

    int found = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < lookups; ++i) {
        const qint64 id = i % 4 == 3 ? nextId + i : lastSourceFirst + (i * 7919LL) % perSource;
        found += getChannelFromStreamId(globals, lastSource, QString::number(id)) ? 1 : 0;
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("found=%d ms_per_lookup=%.4f\n", found, seconds * 1000.0 / lookups);
    bench::printResult({.items = lookups, .seconds = seconds, .mbPerSecond = std::nullopt, .withPeakRss = true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("channel-lookup", "channel-lookup --channels N [--lookups M]", channelLookup);
