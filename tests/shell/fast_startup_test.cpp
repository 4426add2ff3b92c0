// The cache-first start of a real window: a first start fills the HTTP cache through the catalogue worker, later
// starts show every source's catalogue from it before any request reaches the stand-ins.
#include "app/caches/cache_directories.h"
#include "app/caches/http_cache.h"
#include "app/epg/epg_cache_key.h"
#include "app/epg/epg_pipeline.h"
#include "app/foundation/globals.h"
#include "app/foundation/provider_removal.h"
#include "app/catalogue/catalogue_pipeline.h"
#include "app/catalogue/fast_startup.h"
#include "app/sources/xstream_utils.h"
#include "glaze/guarded_task.h"
#include "tests/peers/catalogue_generator.h"
#include "tests/peers/playlist_host.h"
#include "tests/peers/xtream_panel.h"
#include "tests/shell/main_screen_fixture.h"
#include "tests/support/case_names.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <string>

namespace {

using korvid::ProviderDetails;
using korvid::ProviderRegistry;
using korvid::simple_http_cache::CacheMetadata;
using korvid::simple_http_cache::HttpCache;

// A playlist as providers write them: attributes, player options and blank lines between entries.
const std::string kPlaylist =
    "#EXTM3U x-tvg-url=\"\"\n\n"
    "#EXTINF:-1 tvg-id=\"ch1.tv\" tvg-logo=\"http://127.0.0.1:9/1.png\" "
    "group-title=\"News\",One News\n"
    "#EXTVLCOPT:http-user-agent=Korvid\n"
    "http://127.0.0.1:9/stream/1.ts\n\n"
    "#EXTINF:-1 tvg-id=\"ch2.tv\" tvg-logo=\"\" group-title=\"Sport\",Two Sport\n"
    "http://127.0.0.1:9/stream/2.ts\n";

// Half-hour programmes from an hour before the window's start.
constexpr std::int64_t kGuideStart = korvid::test::WindowHarness::kDefaultStartMs / 1000 - 3600;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

qsizetype channelCount(korvid::Globals& globals, const QString& source)
{
    const auto* lists = globals.p.chans.find(source);
    qsizetype n = 0;
    if (lists)
        for (const auto& entry : *lists)
            n += static_cast<qsizetype>(entry.second.size());
    return n;
}

korvid::peers::XtreamPanelOptions panelOptions()
{
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 6;
    options.sizes.categories = 2;
    options.sizes.movies = 4;
    options.sizes.series = 3;
    options.guideStartUnix = kGuideStart;
    options.guideProgrammes = 8;
    return options;
}

korvid::peers::PlaylistHostOptions hostOptions()
{
    korvid::peers::PlaylistHostOptions options;
    options.playlist = kPlaylist;
    options.guide = korvid::peers::xmltvGuide(2, 8, kGuideStart);
    return options;
}

class CacheFirstStart : public korvid::shell::test::MainScreenFixture {
protected:
    korvid::peers::XtreamPanel panel{panelOptions()};
    korvid::peers::PlaylistHost playlists{hostOptions()};
    ProviderDetails xtream;
    ProviderDetails m3u;

    void SetUp() override
    {
        panel.start();
        playlists.start();
        xtream.name = QStringLiteral("Panel");
        xtream.url = text(panel.baseUrl());
        xtream.username = QStringLiteral("user");
        xtream.password = QStringLiteral("pass");
        m3u.name = QStringLiteral("List");
        m3u.m3uUrl = text(playlists.playlistUrl());
        m3u.epgUrl = text(playlists.guideUrl());
    }

    std::size_t requestCount() const { return panel.requests().size() + playlists.requests().size(); }

    bool guidePassDone() const { return app->epg().background.passesRun() > 0 && !app->epg().background.running(); }

    bool hasChannels(const QString& source) const { return app && channelCount(app->globals(), source) > 0; }

    // The first start: the worker fetches both sources and leaves their replies in the HTTP cache.
    void coldStart()
    {
        seedSources({xtream, m3u});
        show();
        launch();
        ASSERT_TRUE(runUntilReal([&] {
            return hasChannels(xtream.name) && hasChannels(m3u.name) &&
                   app->globals().p.seriesStreams.find(xtream.name) != nullptr;
        }));
        ASSERT_TRUE(runUntilReal([&] { return app->startup().cacheLoadCompleted(); }));
        ASSERT_TRUE(runUntilReal([&] { return guidePassDone(); }));
        // The background refresh may still be fetching: a request of it that reached a stand-in after the clear
        // below would count as one of the next start's.
        ASSERT_TRUE(runUntilReal([&] { return app->catalogue().processor.pendingRequests() == 0; }));
        app.reset();
        QCoreApplication::processEvents();
        panel.clearRequests();
        playlists.clearRequests();
    }

    // Replaces the stored body of an address, keeping its sidecar.
    static void overwriteStored(const QString& address, const QByteArray& body)
    {
        const QDir dir(*korvid::ccacheSubdirectory(QStringLiteral("http_cache")));
        QFile file(dir.filePath(HttpCache::cacheKey(address) + QStringLiteral(".bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(body);
    }
};

TEST_F(CacheFirstStart, SecondStartShowsBothSourcesBeforeAnyRequest)
{
    coldStart();
    std::size_t requestsAtChannels = 999;
    launch();
    ASSERT_TRUE(runUntilReal([&] {
        if (hasChannels(xtream.name) && hasChannels(m3u.name) && requestsAtChannels == 999)
            requestsAtChannels = requestCount();
        return requestsAtChannels != 999;
    }));
    EXPECT_EQ(requestsAtChannels, 0u) << "the catalogue came from the cache before any request";
    korvid::Globals& globals = app->globals();
    EXPECT_EQ(channelCount(globals, xtream.name), 6);
    EXPECT_EQ(channelCount(globals, m3u.name), 2);
    ASSERT_NE(globals.p.vodStreams.find(xtream.name), nullptr);
    ASSERT_NE(globals.p.seriesStreams.find(xtream.name), nullptr);
    // The playlist comes back through the worker's own reader: the same groups and ids as the network load.
    const auto* listChannels = globals.p.chans.find(m3u.name);
    ASSERT_NE(listChannels, nullptr);
    QStringList guideIds;
    for (const auto& [category, channels] : *listChannels)
        for (const korvid::XChannel& channel : channels)
            guideIds << channel.epgChannelId;
    EXPECT_EQ(guideIds, (QStringList{QStringLiteral("ch1.tv"), QStringLiteral("ch2.tv")}));
    ASSERT_TRUE(runUntilReal([&] { return app->startup().cacheLoadCompleted() && guidePassDone(); }));
    EXPECT_EQ(panel.countRequests("xmltv") + playlists.countRequests("guide"), 0u) << "fresh guides are not fetched";
    const std::optional<korvid::EpgProg> onAir = app->epg().cache.getCurrentProgram(QStringLiteral("ch1.tv"));
    ASSERT_TRUE(onAir.has_value()) << "the processed guide on disk gives the current programme";
    EXPECT_LE(onAir->start, clock.nowMs() / 1000);
}

// A warm start asks for a guide pass twice (once the cache-first load is done, and from the background loading);
// the second finds both processed guides already merged and reads neither again.
TEST_F(CacheFirstStart, AWarmStartReadsEachProcessedGuideOnce)
{
    coldStart();
    launch();
    korvid::shell::AppStartup& startup = app->startup();
    korvid::EpgBackgroundDownload& passes = app->epg().background;
    ASSERT_TRUE(runUntilReal([&] {
        return startup.cacheLoadCompleted() && startup.epgLoadRequests() == 2 && passes.passesRun() == 2 &&
               !passes.running();
    }));
    EXPECT_EQ(app->epg().cacheManager.processedGuideReads(), 2) << "one read for each source's guide";
    EXPECT_EQ(panel.countRequests("xmltv") + playlists.countRequests("guide"), 0u);
    EXPECT_TRUE(app->epg().cache.getCurrentProgram(QStringLiteral("ch1.tv")).has_value());
}

// A source deleted as its stored replies are read (while its first or a later read runs on the pool) gets none of its
// lists back and is not sent to the network as one the cache could not fill.
struct DeletionMoment {
    const char* name;
    const char* line;  // the start-up's log line after which the deletion comes
};

class DeletedDuringTheCachedLoad : public CacheFirstStart, public testing::WithParamInterface<DeletionMoment> {};

TEST_P(DeletedDuringTheCachedLoad, GetsNoListBack)
{
    coldStart();
    launch();
    bool asked = false;
    bool deleted = false;
    // Queued, as a deletion is an event of its own: it lands while a later read runs on the pool, or after the
    // load when every read has ended before the start-up awaited it.
    app->globals().logger().setLineSink([&](const QString& line) {
        if (!asked && line.contains(QString::fromUtf8(GetParam().line))) {
            asked = true;
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    app->globals().pds.remove(xtream.name);
                    korvid::removeSourceCatalogue(app->globals(), xtream.name);
                    deleted = true;
                },
                Qt::QueuedConnection);
        }
    });
    ASSERT_TRUE(runUntilReal([&] { return deleted && app->startup().cacheLoadCompleted() && hasChannels(m3u.name); }));
    korvid::ProviderData& lists = app->globals().p;
    EXPECT_FALSE(hasChannels(xtream.name));
    EXPECT_EQ(lists.cats.find(xtream.name), nullptr);
    EXPECT_EQ(lists.vodCats.find(xtream.name), nullptr);
    EXPECT_EQ(lists.vodStreams.find(xtream.name), nullptr);
    EXPECT_EQ(lists.seriesCats.find(xtream.name), nullptr);
    EXPECT_EQ(lists.seriesStreams.find(xtream.name), nullptr);
    EXPECT_EQ(panel.countRequests("get_live_streams") + panel.countRequests("get_vod_streams"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Moments, DeletedDuringTheCachedLoad,
                         testing::Values(DeletionMoment{"DuringTheFirstRead",
                                                        "FastStartup: Loading cached data for provider Panel"},
                                         DeletionMoment{"DuringALaterRead", "categories for Panel"}),
                         korvid::test::CaseName());

TEST_F(CacheFirstStart, UnreadableStoredReplySendsOnlyThatSourceToTheNetwork)
{
    coldStart();
    overwriteStored(korvid::XStreamUtils::getBaseURL(xtream, QStringLiteral("get_live_streams")), "<html>busy</html>");
    launch();
    ASSERT_TRUE(runUntilReal([&] { return hasChannels(m3u.name) && app->startup().cacheLoadCompleted(); }));
    ASSERT_TRUE(runUntilReal([&] { return panel.countRequests("get_live_streams") > 0 && hasChannels(xtream.name); }));
    EXPECT_EQ(playlists.requests().size(), 0u);
    EXPECT_EQ(channelCount(app->globals(), xtream.name), 6);
}

TEST_F(CacheFirstStart, XtreamSourceWithoutUserNameIsNeitherReadNorFetched)
{
    ProviderDetails noUser = xtream;
    noUser.name = QStringLiteral("NoUser");
    noUser.username.clear();
    seedSources({noUser});
    launch();
    ASSERT_TRUE(runUntilReal([&] { return app->startup().cacheLoadCompleted(); }));
    // What the cache-first load started (a network load, the guide pass) has had its turn.
    korvid::test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(panel.requests().size(), 0u);
    EXPECT_EQ(app->globals().p.chans.find(noUser.name), nullptr);
}

TEST_F(CacheFirstStart, SecondLoadOnlyLogsAndSecondWindowLoadsItsOwn)
{
    coldStart();
    launch();
    ASSERT_TRUE(runUntilReal([&] { return app->startup().cacheLoadCompleted() && hasChannels(m3u.name); }));
    const int requestsBefore = app->startup().cacheLoadRequests();
    testing::internal::CaptureStdout();
    app->startup().loadCachedDataFast(app->globals().pds);
    korvid::test::waitUntil([] { return false; }, 50);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FastStartup already complete; skipping duplicate fast load"), std::string::npos);
    EXPECT_EQ(app->startup().cacheLoadRequests(), requestsBefore + 1);
    EXPECT_EQ(requestCount(), 0u);

    // A second window over the same caches fills its own catalogue.
    QWidget secondView;
    glaze::LinkedMessengers secondPipe;
    glaze::MethodChannel secondHost{secondPipe.host(), korvid::playback::nativeChannelName()};
    secondHost.setMethodCallHandler([](const glaze::MethodCall& call, const glaze::MethodResult& result) {
        if (call.method == u"getWindowInfo")
            result.success(glaze::ValueMap{{QStringLiteral("isMasterWindow"), false}, {QStringLiteral("windowId"), 8}});
        else
            result.success();
    });
    auto second = std::make_unique<korvid::shell::App>(
        glaze::EngineContext{&secondView, &secondPipe.app(), &clock, &plugins, 1}, korvid::shell::AppOptions{});
    ASSERT_TRUE(runUntilReal([&] {
        return channelCount(second->globals(), xtream.name) == 6 && channelCount(second->globals(), m3u.name) == 2;
    }));
    EXPECT_NE(&second->globals(), &app->globals());
    EXPECT_EQ(requestCount(), 0u);
    second.reset();
    QCoreApplication::processEvents();
}

}  // namespace

namespace {

korvid::XChannel guideChannel(qint64 id, const char* guideId)
{
    korvid::XChannel channel;
    channel.name = QStringLiteral("Channel %1").arg(id);
    channel.streamId = id;
    channel.epgChannelId = QString::fromUtf8(guideId);
    return channel;
}

TEST_F(CacheFirstStart, AnOrphanGoesWithTheGuideIdsNoOtherSourceUses)
{
    coldStart();
    launch();
    ASSERT_TRUE(runUntilReal([&] { return app->startup().cacheLoadCompleted() && guidePassDone(); }));
    korvid::Globals& globals = app->globals();
    const QString gone = QStringLiteral("Gone");
    globals.p.cats[gone].insertOrAssign(QStringLiteral("1"), korvid::XCategory{QStringLiteral("1")});
    globals.p.chans[gone][QStringLiteral("1")] = {guideChannel(1, "ch1.tv"), guideChannel(2, "own.tv")};
    globals.p.epgChans.insertOrAssign(QStringLiteral("own.tv"), korvid::EpgChan{});
    globals.p.epgProgs[QStringLiteral("own.tv")].push_back(korvid::EpgProg{});
    ASSERT_TRUE(globals.p.epgProgs.contains(QStringLiteral("ch1.tv")));
    korvid::UnifiedChunkCache& chunks = app->epg().chunks;
    const QString guideKey = korvid::getEpgCacheKey(gone);
    const auto session = korvid::test::runTask(chunks.beginIncrementalWrite(guideKey, korvid::DataType::epg));
    ASSERT_TRUE(session.has_value());
    ASSERT_TRUE(korvid::test::runTask(
        chunks.writeIncrementalChunk(guideKey, korvid::Json{{"epg_progs", korvid::Json::object()}}, 0, 1, *session)));
    ASSERT_TRUE(korvid::test::runTask(chunks.finalizeIncrementalWrite(guideKey, *session)));

    glaze::startGuarded(app->startup().startBackgroundLoading(), {});
    ASSERT_TRUE(runUntilReal(
        [&] { return !globals.p.chans.contains(gone) && !korvid::test::runTask(chunks.hasChunkedData(guideKey)); }));
    EXPECT_FALSE(globals.p.cats.contains(gone));
    EXPECT_FALSE(globals.p.epgProgs.contains(QStringLiteral("own.tv")));
    EXPECT_FALSE(globals.p.epgChans.contains(QStringLiteral("own.tv")));
    EXPECT_TRUE(globals.p.epgProgs.contains(QStringLiteral("ch1.tv"))) << "the remaining sources still use it";
    EXPECT_TRUE(globals.p.chans.contains(m3u.name));
}

}  // namespace
