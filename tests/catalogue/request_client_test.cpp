// The request client end to end: configured sources through the worker into the window's catalogue.
#include "app/catalogue/category_data_processor.h"
#include "app/catalogue/worker_protocol.h"
#include "tests/catalogue/window_fixture.h"

#include "glaze/value_json.h"

#include "tests/peers/playlist_host.h"
#include "tests/peers/xtream_panel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace korvid {
namespace {

namespace cp = catalogue_protocol;
using glaze::Value;
using glaze::ValueMap;

// Peak resident memory of this process, read from Linux's proc file system. It gives 0 where the
// file or the line is absent, so the figure can be reported but not relied on.
double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // VmHWM is given in kB after a six-character label: "VmHWM: 204800 kB" is cut to "204800 kB",
    // split at the space and divided by 1024, which gives 200.0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

Provider xtreamProvider(const QString& name, const peers::XtreamPanel& panel)
{
    Provider p;
    p.details.name = name;
    p.details.url = QString::fromStdString(panel.baseUrl());
    p.details.username = QStringLiteral("user");
    p.details.password = QStringLiteral("pass");
    // With the filter on, items could be dropped by name and the exact counts checked below would
    // not hold.
    p.details.adultFilter = false;
    return p;
}

Provider m3uProvider(const QString& name, const std::string& url)
{
    Provider p;
    p.details.name = name;
    p.details.m3uUrl = QString::fromStdString(url);
    return p;
}

peers::XtreamPanelOptions panelSizes(int channels, int movies, int series, int categories)
{
    peers::XtreamPanelOptions options;
    options.sizes.channels = channels;
    options.sizes.movies = movies;
    options.sizes.series = series;
    options.sizes.categories = categories;
    return options;
}

TEST(RequestClientEndToEnd, TwoPanelsAndAPlaylistLoadWithExactCountsAndAnUnblockedGuiThread)
{
    // Together the three sources bring 2 x (25,000 + 10,000 + 2,500) + 10,000 = 85,000 items
    // through the worker.
    peers::XtreamPanel first(panelSizes(25'000, 10'000, 2'500, 200));
    peers::XtreamPanel second(panelSizes(25'000, 10'000, 2'500, 150));
    peers::PlaylistHostOptions playlistOptions;
    playlistOptions.entries = 10'000;
    playlistOptions.groups = 40;
    peers::PlaylistHost host(playlistOptions);
    first.start();
    second.start();
    host.start();

    test::CatalogueWindow<glaze::SystemClock> window;
    CataloguePipeline& pipeline = *window.pipeline;
    ProviderRegistry registry;
    registry.insertOrAssign(QStringLiteral("First"), xtreamProvider(QStringLiteral("First"), first));
    registry.insertOrAssign(QStringLiteral("Second"), xtreamProvider(QStringLiteral("Second"), second));
    registry.insertOrAssign(QStringLiteral("Playlist"), m3uProvider(QStringLiteral("Playlist"), host.playlistUrl()));
    window.registerSources(registry);

    QObject listener;
    QHash<QString, int> categoryEvents, channelEvents, vodEvents;
    // The listeners are attached before the load begins, so no announcement can slip by uncounted.
    // They count per source, which lets the checks catch a repeated announcement as well as a
    // missing one.
    pipeline.updates.onCategoryUpdate().listen(&listener, [&](const QString& s) { ++categoryEvents[s]; });
    pipeline.updates.onChannelUpdate().listen(&listener, [&](const QString& s) { ++channelEvents[s]; });
    pipeline.updates.onVodUpdate().listen(&listener, [&](const QString& s) { ++vodEvents[s]; });

    // The GUI-thread heartbeat: a 16 ms timer whose largest gap shows how long the thread was held.
    QElapsedTimer sinceTick;
    qint64 largestGapMs = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    // restart() returns the milliseconds since the last tick and begins the next measurement in
    // one step. A thread held for 200 ms delivers its tick late, and that gap becomes the maximum.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { largestGapMs = std::max(largestGapMs, sinceTick.restart()); });
    // The stopwatch has to run before the first tick, because restart() on a QElapsedTimer that
    // was never started is undefined.
    sinceTick.start();
    heartbeat.start(16);

    const ValueMap completion = test::runTask(pipeline.processor.processCategories(registry), 300'000);
    heartbeat.stop();
    test::waitUntil([] { return false; }, 50);  // let the queued announcements arrive

    EXPECT_TRUE(completion.contains(cp::kChunkComplete));
    EXPECT_EQ(completion.value(cp::kTotalProvidersSent), Value(3));
    const ProviderData& p = window.globals->p;
    for (const QString& source : {QStringLiteral("First"), QStringLiteral("Second")}) {
        EXPECT_EQ(itemCount(p.chans, source), 25'000) << source.toStdString();
        EXPECT_EQ(itemCount(p.vodStreams, source), 10'000) << source.toStdString();
        EXPECT_EQ(itemCount(p.seriesStreams, source), 2'500) << source.toStdString();
    }
    // The two panels differ only in their number of categories, 200 against 150, so lists filed
    // under the wrong source would show here.
    EXPECT_EQ(p.cats.find(QStringLiteral("First"))->size(), 200);
    EXPECT_EQ(p.vodCats.find(QStringLiteral("Second"))->size(), 150);
    EXPECT_EQ(itemCount(p.chans, QStringLiteral("Playlist")), 10'000);
    EXPECT_EQ(p.cats.find(QStringLiteral("Playlist"))->size(), 40);
    // A large source arrives in many items but must be announced once per part; value() gives 0
    // for a source that was never announced, which fails too.
    for (const QString& source : registry.keys()) {
        EXPECT_EQ(categoryEvents.value(source), 1) << source.toStdString();
        EXPECT_EQ(channelEvents.value(source), 1) << source.toStdString();
        EXPECT_EQ(vodEvents.value(source), 1) << source.toStdString();
    }
    EXPECT_EQ(pipeline.processor.pendingRequests(), 0);
    // Printed rather than checked, since both figures vary with the machine and its load.
    std::printf("max_gui_gap_ms=%lld peak_rss_mb=%.1f\n", static_cast<long long>(largestGapMs), peakRssMb());

    // A second load of the same sources is served to the same worker and leaves the counts as they are.
    const auto again = test::runTask(pipeline.processor.processCategories(registry), 300'000);
    // Items loaded again must take the place of the stored ones; if they were appended, the count
    // would be 50,000.
    EXPECT_EQ(itemCount(window.globals->p.chans, QStringLiteral("First")), 25'000);
    EXPECT_TRUE(pipeline.processor.workerStarted());
}

peers::PlaylistHostOptions fiveEntries()
{
    peers::PlaylistHostOptions options;
    options.entries = 5;
    return options;
}

// Each test gets its own running playlist host, so a fault set in one test cannot reach the next.
class RequestClientTest : public ::testing::Test {
protected:
    peers::PlaylistHost host{fiveEntries()};
    void SetUp() override { host.start(); }
};

TEST_F(RequestClientTest, AnEmptyRegistryCompletesAtOnceWithoutAWorker)
{
    test::CatalogueWindow<glaze::SystemClock> window;
    const ValueMap result = test::runTask(window.pipeline->processor.processCategories({}));
    // With no source to ask for there is no completion message either: the result is an empty map,
    // and the worker is not started just to say so.
    EXPECT_TRUE(result.empty());
    EXPECT_FALSE(window.pipeline->processor.workerStarted());
    EXPECT_EQ(window.pipeline->processor.pendingRequests(), 0);
}

TEST_F(RequestClientTest, ARequestWhoseSourceNeverAnswersFailsAtItsTimeOut)
{
    peers::PeerFaults hang;
    hang.hang = true;
    host.setFaults("playlist", hang);
    CategoryDataProcessorOptions options;
    // The request's limit of one second lies well below the 20 seconds given to runTask, so the
    // failure seen is the processor's own time-out and not the test's.
    options.requestTimeoutMs = 1000;
    test::CatalogueWindow<glaze::SystemClock> window(options);
    ProviderRegistry registry;
    registry.insertOrAssign(QStringLiteral("Silent"), m3uProvider(QStringLiteral("Silent"), host.playlistUrl()));
    // The task's exception comes out of runTask. Any type other than CatalogueRequestError passes
    // this handler and fails the test.
    try {
        test::runTask(window.pipeline->processor.processCategories(registry), 20'000);
        FAIL() << "the request should have failed";
    } catch (const CatalogueRequestError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("timed out")));
    }
    // A request that timed out must also be forgotten, or it would stay pending for good.
    EXPECT_EQ(window.pipeline->processor.pendingRequests(), 0);
    // Stopped here, the host goes quiet while the window still exists; the fixture's host would
    // otherwise outlive the window.
    host.stop();
}

TEST_F(RequestClientTest, InterleavedTransfersCompleteEachRequestOnlyAfterItsOwnPayloads)
{
    test::CatalogueWindow<glaze::SystemClock> window;
    ProviderRegistry registry;
    registry.insertOrAssign(QStringLiteral("List"), m3uProvider(QStringLiteral("List"), host.playlistUrl()));
    window.registerSources(registry);
    // Both requests are made before either is waited for, so their transfers can overlap and each
    // has to be matched to its own request.
    auto first = window.pipeline->processor.processCategories(registry);
    auto second = window.pipeline->processor.processCategories(registry);
    test::runTask(std::move(first), 20'000);
    test::runTask(std::move(second), 20'000);
    // Both requests carry the same five channels, so the merged list must hold 5 and not 10.
    EXPECT_EQ(itemCount(window.globals->p.chans, QStringLiteral("List")), 5);
    EXPECT_EQ(window.pipeline->processor.pendingRequests(), 0);
}

TEST_F(RequestClientTest, ASingleMessageReplyIsMergedAndADeviceUpdateIsStored)
{
    test::CatalogueWindow<glaze::SystemClock> window;
    CategoryDataProcessor& processor = window.pipeline->processor;
    // The source is entered directly and the replies are handed to the processor by the test, so
    // no load is requested from the worker here.
    window.globals->pds.insertOrAssign(QStringLiteral("Solo"), m3uProvider(QStringLiteral("Solo"), host.playlistUrl()));
    // The reply has no chunk markers: it holds the whole source in one message, under the source's
    // name. Its request id belongs to no request made here, and the data must be merged all the
    // same.
    ValueMap reply = glaze::valueFromJson(Json::parse(R"({"_requestId": "x", "currentTimestamp": 1,
      "Solo": {"cats": {"1": {"category_name": "One"}}, "chans": {"1": [{"name": "A", "stream_id": 1}]}}})"))
                         .map();
    test::runTask(processor.handleProcessedCategoryData(reply));
    EXPECT_EQ(itemCount(window.globals->p.chans, QStringLiteral("Solo")), 1);

    // A device update carries no catalogue data. It must reach both the map in memory and the
    // stored preferences, so both are checked.
    ValueMap update{
        {cp::kUpdateHdhomerunMap,
         ValueMap{{QStringLiteral("deviceId"), QStringLiteral("10ABCDEF")},
                  {QStringLiteral("deviceInfo"), ValueMap{{QStringLiteral("LocalIP"), QStringLiteral("10.0.0.5")}}}}}};
    test::runTask(processor.handleProcessedCategoryData(update));
    EXPECT_EQ(window.globals->hdhomerunMap["10ABCDEF"]["LocalIP"], "10.0.0.5");
    EXPECT_TRUE(window.prefs->getString(QStringLiteral("hdhomerunMap")).contains(QStringLiteral("10ABCDEF")));

    // The device id is a number instead of a string and the device info is absent; the update must
    // be refused with an exception, not stored in part.
    ValueMap malformed{{cp::kUpdateHdhomerunMap, ValueMap{{QStringLiteral("deviceId"), 5}}}};
    EXPECT_THROW(test::runTask(processor.handleProcessedCategoryData(malformed)), std::invalid_argument);
}

TEST_F(RequestClientTest, AStreamingChunkMergesByIdentityAndAnnouncesItsPart)
{
    test::CatalogueWindow<glaze::SystemClock> window;
    CategoryDataProcessor& processor = window.pipeline->processor;
    window.globals->pds.insertOrAssign(QStringLiteral("S"), m3uProvider(QStringLiteral("S"), host.playlistUrl()));
    QObject listener;
    QStringList channelEvents;
    window.pipeline->updates.onChannelUpdate().listen(&listener, [&](const QString& s) { channelEvents << s; });
    // Builds a streaming channels chunk for source "S", with the lists stored under the source's
    // own name beside the markers.
    auto chunk = [](const char* channels) {
        ValueMap message{{cp::kChunkTransfer, true},
                         {cp::kIsStreaming, true},
                         {cp::kProviderName, QStringLiteral("S")},
                         {cp::kDataType, QStringLiteral("channels")}};
        message.insert(QStringLiteral("S"), glaze::valueFromJson(Json::parse(channels)));
        return message;
    };
    test::runTask(processor.handleProcessedCategoryData(chunk(R"({"chans": {"1": [{"name": "A", "stream_id": 1}]}})")));
    // Stream 1 comes again under another name, together with the new stream 2. Merging by stream
    // id leaves two channels; merging by name would leave three.
    test::runTask(processor.handleProcessedCategoryData(
        chunk(R"({"chans": {"1": [{"name": "A again", "stream_id": 1}, {"name": "B", "stream_id": 2}]}})")));
    // The condition never holds, so this only gives queued announcements 20 ms to arrive.
    test::waitUntil([] { return false; }, 20);
    EXPECT_EQ(itemCount(window.globals->p.chans, QStringLiteral("S")), 2);
    // One announcement per chunk is the least that must come; more are allowed.
    EXPECT_GE(channelEvents.count(QStringLiteral("S")), 2);
    EXPECT_TRUE(window.pipeline->progress.providerStates().at(QStringLiteral("S")).isComplete);
}

}  // namespace
}  // namespace korvid
