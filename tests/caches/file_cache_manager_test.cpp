/*
 * Runs the file stores against a test HTTP origin and checks both ends: the records and files a
 * store keeps, and the requests, headers and bodies the origin counts. Expiry and clean-up follow
 * the virtual clock, so tests step over hours at once, while waitUntil covers real network traffic
 * and queued coroutines. Further tests take the parts around a store one by one: the limiter that
 * queues its downloads, the reading of a stored body as text, and the decoding of a stored image
 * to a wanted size.
 */
#include "app/caches/cache_error.h"
#include "app/caches/cached_image.h"
#include "app/caches/download_limiter.h"
#include "app/caches/file_cache_manager.h"
#include "app/caches/gzip.h"
#include "tests/caches/cache_test_fixture.h"
#include "tests/peers/http_origin.h"
#include "tests/support/case_names.h"
#include "glaze/wait_abandoned.h"

#include <QBuffer>
#include <QImage>
#include <QThreadPool>

#include <memory>

namespace korvid::test {
namespace {

using peers::GzipMode;
using peers::HttpOrigin;
using peers::OriginResource;

// The origin starts in the constructor, so url() has a working address when a test body begins.
// The three stores share the inherited clock, and advancing it ages the entries of all of them.
class FileStoreTest : public CacheTest {
protected:
    FileStoreTest() { origin.start(); }
    QString url(const std::string& path) const { return QString::fromStdString(origin.url(path)); }
    // Runs the download to its end on the test thread. A failed download throws from here, which
    // the test of the statuses relies on.
    CacheRecord fetch(FileCacheManager& store, const std::string& path, HttpHeaders headers = {})
    {
        return runTask(store.getSingleFile(url(path), std::move(headers)));
    }

    HttpOrigin origin;
    CCacheManager general{logger, clock, network};
    NoCachePlainManager fresh{logger, clock, network};
    ImgCachePlainManager images{logger, clock, network};
};

// The expected values are written out in full, so a change to a store's lifetime, entry limit or
// download kind must be made here as well. The general store's lifetime, for example, is 30 * 24 *
// 3600 = 2,592,000 seconds.
struct StoreCase {
    const char* name;
    FileStoreConfig config;
    FileStoreConfig expected;
};

class StoreConfigs : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreConfigs, MatchTheirStores)
{
    EXPECT_EQ(GetParam().config, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StoreConfigs,
    ::testing::Values(StoreCase{"General",
                                CCacheManager::storeConfig(),
                                {QStringLiteral("CCache"), QStringLiteral("CCacheManager"), 30 * 24 * 3600, 200, 10,
                                 DownloadKind::list}},
                      StoreCase{"AlwaysFresh",
                                NoCachePlainManager::storeConfig(),
                                {QStringLiteral("CCacheNoCache"), QStringLiteral("NoCachePlainManager"), 0, 20, 10,
                                 DownloadKind::smallReply}},
                      StoreCase{"Images",
                                ImgCachePlainManager::storeConfig(),
                                {QStringLiteral("CCacheImages"), QStringLiteral("ImgCachePlainManager"), 1'209'600, 500,
                                 10, DownloadKind::image}}),
    test::CaseName());

// Qt leaves a body compressed when the request sets Accept-Encoding itself, which is how the gzip
// bytes reach the disk unchanged. Decompression happens only when the body is read as a string,
// and that read is served from the store: the origin still counts one request.
TEST_F(FileStoreTest, KeepsABodyAsReceivedAndServesItWhileValid)
{
    origin.set("/list.m3u", OriginResource::text("#EXTM3U\n#EXTINF:-1,One\nhttp://x/1\n").withGzip(GzipMode::Encoded));
    const CacheRecord first = fetch(general, "/list.m3u");
    EXPECT_TRUE(isGzip(fileBytes(first.filePath)));
    EXPECT_EQ(runTask(general.getFileAsString(url("/list.m3u"))),
              QStringLiteral("#EXTM3U\n#EXTINF:-1,One\nhttp://x/1\n"));
    EXPECT_EQ(origin.countRequests("/list.m3u"), 1u);
    EXPECT_EQ(origin.requests()[0].header("Accept-Encoding"), "gzip");
    EXPECT_EQ(general.getFileFromCache(url("/list.m3u")), fetch(general, "/list.m3u"));
}

// The caller's header name is in lower case, so the default must be matched without regard to
// case. Otherwise the request could carry both values.
TEST_F(FileStoreTest, TheCallersAcceptEncodingReplacesGzip)
{
    origin.set("/a", OriginResource::text("a"));
    fetch(fresh, "/a", {{QStringLiteral("accept-encoding"), QStringLiteral("identity")}});
    EXPECT_EQ(origin.requests()[0].header("Accept-Encoding"), "identity");
}

// Removes the file behind the store's back, leaving a record that points to nothing. The first
// lookup must drop that record, and the next read must then go to the origin, which makes two
// requests in all.
TEST_F(FileStoreTest, ABodyDeletedByHandIsForgottenAndDownloadedAgain)
{
    origin.set("/cats", OriginResource::text("categories"));
    QFile::remove(fetch(general, "/cats").filePath);
    EXPECT_EQ(general.getFileFromCache(url("/cats")), std::nullopt);
    EXPECT_EQ(general.getFileFromCache(url("/cats")), std::nullopt) << "the record is gone, not only hidden";
    EXPECT_EQ(runTask(general.getFileAsString(url("/cats"))), QStringLiteral("categories"));
    EXPECT_EQ(origin.countRequests("/cats"), 2u);
}

// With max-age=60, a step of 61 seconds puts the entry one second past its validity. The store
// then sends the saved ETag back, and the origin's 304 carries no body, so only one body is ever
// sent.
TEST_F(FileStoreTest, AnExpiredBodyIsRevalidatedAndKeptOn304)
{
    origin.set("/p", OriginResource::text("playlist").withEtag("\"p1\"").withCacheControl("max-age=60"));
    const CacheRecord first = fetch(general, "/p");
    clock.advance(61'000);
    const CacheRecord second = fetch(general, "/p");
    EXPECT_EQ(second.filePath, first.filePath);
    // The new validity counts from the time of the 304, not from the first download: 61 + 60 = 121
    // seconds after the start.
    EXPECT_EQ(second.validTill, clock.now().addSecs(60));
    EXPECT_EQ(origin.requests()[1].header("If-None-Match"), "\"p1\"");
    EXPECT_EQ(origin.bodiesSent("/p"), 1u);
    EXPECT_EQ(runTask(general.getFileAsString(url("/p"))), QStringLiteral("playlist"));
}

TEST_F(FileStoreTest, StatusesOtherThan200And304FailWithTheStatusInTheMessage)
{
    for (const int status : {404, 511, 500}) {
        const std::string path = "/s" + std::to_string(status);
        origin.set(path, OriginResource::text("no").withStatus(status));
        try {
            // The password travels in the query to show that the error's address keeps the path
            // but not the secret. FAIL returns from the test, so the first status wrongly accepted
            // ends the loop.
            fetch(general, path + "?password=hunter2");
            FAIL() << status << " was accepted";
        } catch (const CacheError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Invalid statusCode: %1").arg(status));
            EXPECT_TRUE(error.url().contains(QString::fromStdString(path)));
            EXPECT_FALSE(error.url().contains(QStringLiteral("hunter2")));
        }
    }
}

// A 202 means the server has not finished its work, so its body must not stand in for the final
// one. The max-age of 2,592,000 seconds, 30 days, shows that even a long validity does not make
// the store reuse it: the second read makes a second request.
TEST_F(FileStoreTest, AnAcceptedButUnfinishedReplyIsHandedOutOnceAndNotKept)
{
    origin.set("/pending", OriginResource::text("later").withStatus(202).withCacheControl("max-age=2592000"));
    EXPECT_EQ(runTask(general.getFileAsString(url("/pending"))), QStringLiteral("later"));
    EXPECT_EQ(runTask(general.getFileAsString(url("/pending"))), QStringLiteral("later"));
    EXPECT_EQ(origin.countRequests("/pending"), 2u);
    clock.advance(10'000);
    EXPECT_EQ(general.getFileFromCache(url("/pending")), std::nullopt);
}

// The reply allows a day of reuse, max-age=86400, yet the store's own lifetime of 0 seconds wins
// as soon as its clean-up runs. Advancing the clock by ten seconds is enough to set that off; the
// test never calls cleanUp itself.
TEST_F(FileStoreTest, TheAlwaysFreshStoreDownloadsAgainAfterItsCleanUp)
{
    origin.set("/account", OriginResource::text("{\"user_info\":{}}").withCacheControl("max-age=86400"));
    fetch(fresh, "/account");
    fetch(fresh, "/account");
    EXPECT_EQ(origin.countRequests("/account"), 1u) << "before the clean-up the stored reply still counts";
    clock.advance(10'000);
    fetch(fresh, "/account");
    EXPECT_EQ(origin.countRequests("/account"), 2u);

    origin.set("/kept", OriginResource::text("kept"));
    fetch(general, "/kept");
    clock.advance(10'000);
    fetch(general, "/kept");
    EXPECT_EQ(origin.countRequests("/kept"), 1u) << "the general store keeps entries for 30 days";
}

TEST_F(FileStoreTest, TheCleanUpDropsStaleEntriesAndTheLeastRecentlyUsedBeyondTheLimit)
{
    // A store of its own with a lifetime of one hour and room for two entries, so that both
    // reasons for dropping an entry can be reached with three small files.
    FileCacheManager small({QStringLiteral("TestStore"), QStringLiteral("TestStore"), 3600, 2, 10}, logger, clock,
                           network);
    for (const char* path : {"/1", "/2", "/3"}) {
        origin.set(path, OriginResource::text(path));
        fetch(small, path);
        clock.advance(1'000);
    }
    // The last uses are now /2 at 1 s, /3 at 2 s and /1 at 3 s. With room for two, the clean-up
    // drops /2, although /1 was downloaded first.
    fetch(small, "/1");  // used again: now the most recent
    small.cleanUp();
    EXPECT_TRUE(small.getFileFromCache(url("/1")));
    EXPECT_FALSE(small.getFileFromCache(url("/2")));
    EXPECT_TRUE(small.getFileFromCache(url("/3")));
    // A full hour after the last step, the entries left are as old as the lifetime allows, so this
    // clean-up drops them by age and not by number. Their files must go with them.
    clock.advance(3'600'000);
    small.cleanUp();
    EXPECT_FALSE(small.getFileFromCache(url("/3")));
    EXPECT_EQ(QDir(small.directory()).entryList({QStringLiteral("*.bin")}, QDir::Files).size(), 0);
}

// The same address is stored in two stores, which gives two separate files. Emptying one store
// must leave the other's copy in place.
TEST_F(FileStoreTest, EmptyingAStoreRemovesItsEntriesAndFilesOnly)
{
    origin.set("/x", OriginResource::text("x"));
    const CacheRecord kept = fetch(general, "/x");
    const CacheRecord gone = fetch(images, "/x");
    images.emptyCache();
    EXPECT_FALSE(QFile::exists(gone.filePath));
    EXPECT_FALSE(images.getFileFromCache(url("/x")));
    EXPECT_TRUE(QFile::exists(kept.filePath));
}

// The second manager has its own clock and logger and never downloads the address, so it can find
// the entry only through what managers of the same store share.
TEST_F(FileStoreTest, AnotherManagerOfTheSameStoreSeesTheSameEntries)
{
    origin.set("/shared", OriginResource::text("shared"));
    fetch(general, "/shared");
    glaze::VirtualClock otherClock;
    Logger otherLogger{otherClock};
    CCacheManager otherWindow{otherLogger, otherClock, network};
    EXPECT_TRUE(otherWindow.getFileFromCache(url("/shared")));
}

// Addresses carry account names and passwords, so the index on disk holds only their digests; an index written
// with plain addresses is still read, and rewritten without them.
TEST_F(FileStoreTest, TheIndexOnDiskNeverHoldsAnAddress)
{
    const std::string secretPath = "/get.php?username=alice&password=s3cret-pw";
    origin.set("/get.php", OriginResource::text("#EXTM3U\n"));
    fetch(general, secretPath);
    // The index is written on the global thread pool. Without this wait the file could be read
    // before the write has happened.
    QThreadPool::globalInstance()->waitForDone();
    const QByteArray written = fileBytes(QDir(general.directory()).filePath(QStringLiteral("index.json")));
    EXPECT_TRUE(written.contains("sha256:")) << written.toStdString();
    EXPECT_FALSE(written.contains("s3cret-pw")) << written.toStdString();

    // The changed key gives this store a folder of its own, so the index written by hand does not
    // mix with the general store's.
    FileStoreConfig legacy = CCacheManager::storeConfig();
    legacy.key = QStringLiteral("LegacyIndexStore");
    FileCacheManager reader{legacy, logger, clock, network};
    const QDir folder(reader.directory());  // the index is read at the first lookup, after this
    const QString address = url("/player_api.php?username=bob&password=old-secret");
    writeBytes(folder.filePath(QStringLiteral("old.bin")), "body");
    // Both times are set an hour ahead of the virtual clock, so the entry counts as valid and the
    // lookup tests the reading of the old format alone.
    const QString oldIndex = QStringLiteral(R"([{"key":"%1","file":"old.bin","validTill":%2,"touched":%2,"eTag":""}])")
                                 .arg(address)
                                 .arg(clock.now().addSecs(3600).toMSecsSinceEpoch());
    writeBytes(folder.filePath(QStringLiteral("index.json")), oldIndex.toUtf8());
    const std::optional<CacheRecord> found = reader.getFileFromCache(address);
    ASSERT_TRUE(found);
    // The record carries the plain address the caller asked with, even though the index on disk is
    // to hold only a digest of it.
    EXPECT_EQ(found->key, address);
    EXPECT_EQ(fileBytes(found->filePath), "body");
    reader.removeFile(url("/unrelated"));  // any change rewrites the index
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(fileBytes(folder.filePath(QStringLiteral("index.json"))).contains("old-secret"));
}

// Fifteen fetches spread over three origins (so the network manager's own per-host limit does not bite): the
// store lets ten run and queues the rest.
TEST_F(FileStoreTest, AtMostTenDownloadsOfAStoreRunAtOnce)
{
    // Each origin gets five of the fifteen requests, below the six connections Qt opens to one
    // host, so a pause at ten can come only from the store. The origins hold their replies back,
    // which keeps started requests in flight to be counted.
    std::vector<std::unique_ptr<HttpOrigin>> origins;
    for (int i = 0; i < 3; ++i) {
        origins.push_back(std::make_unique<HttpOrigin>());
        origins.back()->start();
        origins.back()->hold();
    }
    auto inFlight = [&] {
        int sum = 0;
        for (const auto& o : origins)
            sum += o->inFlight();
        return sum;
    };
    int done = 0;
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < 15; ++i) {
        HttpOrigin& target = *origins[i % 3];
        const std::string path = "/slow" + std::to_string(i);
        target.set(path, OriginResource::text(path));
        // The lambda captures nothing and takes what it needs as parameters, because a coroutine
        // copies its parameters into its own frame but reaches captures through the lambda object.
        // That object is a temporary here and is gone after this statement, while the task is
        // still suspended.
        tasks.push_back([](CCacheManager& store, QString address, int& finished) -> QCoro::Task<> {
            co_await store.getSingleFile(address);
            ++finished;
        }(general, QString::fromStdString(target.url(path)), done));
    }
    ASSERT_TRUE(waitUntil([&] { return inFlight() == 10; }));
    EXPECT_EQ(general.activeDownloads(), 10);
    waitUntil([] { return false; }, 200);  // give a wrongly started eleventh request time to arrive
    EXPECT_EQ(inFlight(), 10);
    for (const auto& o : origins)
        o->release();
    ASSERT_TRUE(waitUntil([&] { return done == 15; }));
    int maxSum = 0;
    std::size_t connections = 0;
    // Adds up each origin's own peak. The peaks need not fall at the same moment, so the sum may
    // pass ten without more than ten downloads running at once; the bound is therefore the total
    // of fifteen.
    for (const auto& o : origins) {
        maxSum += o->maxInFlight();
        connections += o->connectionCount();
    }
    EXPECT_LE(maxSum, 15);
    EXPECT_LE(inFlight(), 0);
    EXPECT_GE(connections, 3u);
    EXPECT_EQ(general.activeDownloads(), 0);
}

TEST(DownloadLimiter, QueuesBeyondItsLimitAndPassesPlacesOnInOrder)
{
    // With two places, callers 0 and 1 get theirs at once, without a turn of the event loop, while
    // 2 and 3 wait.
    DownloadLimiter limiter(2);
    std::vector<int> order;
    std::vector<std::unique_ptr<DownloadLimiter::Slot>> held;
    auto take = [&](int id) -> QCoro::Task<> {
        auto slot = co_await limiter.acquire();
        order.push_back(id);
        // The slot moves out of the coroutine so that the place stays taken after it returns. Left
        // in the local variable, it would be given back at once.
        held.push_back(std::make_unique<DownloadLimiter::Slot>(std::move(slot)));
    };
    std::vector<QCoro::Task<>> tasks;
    for (int id = 0; id < 4; ++id)
        tasks.push_back(take(id));
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(limiter.active(), 2);
    // Ending caller 0's slot passes its place straight to caller 2. The number of active places
    // stays at two, but the caller resumes only later, hence the wait.
    held.erase(held.begin());
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order.back(), 2);
    EXPECT_EQ(limiter.active(), 2);
    // Gives back the places of callers 1 and 2. Caller 3 takes one of them, and the last clear
    // then brings the number to zero.
    held.clear();
    ASSERT_TRUE(waitUntil([&] { return order.size() == 4; }));
    held.clear();
    EXPECT_EQ(limiter.active(), 0);
}

// A limiter may go before the work in it: a window's cache goes at its close while its downloads unwind. One place,
// the first caller holds it and the second waits.
enum class Caller { waiting, holding, abandoned };

struct LimiterEndCase {
    const char* name;
    bool handPlaceOn;  // the first caller lets its place go before the limiter is gone (the hand-over is queued)
    bool limiterGoes;
    Caller second;
};

class LimiterEnd : public ::testing::TestWithParam<LimiterEndCase> {};

// The outcome is read from the callers' states, which start as waiting. A second caller left
// suspended for good would stay in that state and fail the wait below.
TEST_P(LimiterEnd, LeavesNoCallerSuspendedForGoodNorTouchesTheLimiterOnceGone)
{
    const LimiterEndCase& row = GetParam();
    auto limiter = std::make_unique<DownloadLimiter>(1);
    std::vector<Caller> callers(2, Caller::waiting);
    std::vector<std::unique_ptr<DownloadLimiter::Slot>> held(2);
    auto take = [&](int id) -> QCoro::Task<> {
        try {
            // When the limiter goes first, the wait ends here with WaitAbandoned instead of a
            // slot, which lets the coroutine unwind normally.
            auto slot = co_await limiter->acquire();
            held[id] = std::make_unique<DownloadLimiter::Slot>(std::move(slot));
            callers[id] = Caller::holding;
        } catch (const glaze::WaitAbandoned&) {
            callers[id] = Caller::abandoned;
        }
    };
    QCoro::Task<> first = take(0);
    QCoro::Task<> second = take(1);
    ASSERT_EQ(callers[0], Caller::holding);
    // Both steps run before control returns to the event loop. When a row asks for both, the place
    // is already on its way to the second caller when the limiter goes, and that caller must still
    // end as abandoned instead of holding a place of a limiter that is gone.
    if (row.handPlaceOn)
        held[0].reset();
    if (row.limiterGoes)
        limiter.reset();
    ASSERT_TRUE(waitUntil([&] { return callers[1] != Caller::waiting; }));
    EXPECT_EQ(callers[1], row.second);
    // A place that ends after its limiter frees nothing (the sanitizer build sees a touch of the freed limiter).
    held.clear();
    if (limiter) {
        EXPECT_EQ(limiter->active(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, LimiterEnd,
                         ::testing::Values(LimiterEndCase{"PlaceHandedOn", true, false, Caller::holding},
                                           LimiterEndCase{"GoneWithOneWaiting", false, true, Caller::abandoned},
                                           LimiterEndCase{"GoneWithAPlaceOnItsWay", true, true, Caller::abandoned}),
                         CaseName());

// No text means that reading must throw a CacheError.
struct ReadCase {
    const char* name;
    QByteArray bytes;
    std::optional<QString> text;
};

class ReadFileAsString : public CacheTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFileAsString, DecompressesWhenMarkedAndDecodesStrictUtf8)
{
    const QString path = QDir(glaze::StandardDirectories().temporary()).filePath(QStringLiteral("body.bin"));
    writeBytes(path, GetParam().bytes);
    if (GetParam().text) {
        EXPECT_EQ(CCacheManager::readFileAsString(path), *GetParam().text);
    } else {
        EXPECT_THROW(CCacheManager::readFileAsString(path), CacheError);
    }
}

// Two bytes, 1f 8b, mark a body as gzip; 1f alone is ordinary text, so only the full mark followed
// by rubbish fails. In the last case e9 opens a three-byte UTF-8 sequence that never continues.
// The literal with 1f is split because a hex escape would otherwise take in the letters abc as
// further digits.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadFileAsString,
    ::testing::Values(ReadCase{"Gzip", *gzipCompress("gzip text ✓"), QStringLiteral("gzip text ✓")},
                      ReadCase{"Plain", QByteArray("plain ✓"), QStringLiteral("plain ✓")},
                      ReadCase{"MarkedButNotGzip", QByteArray("\x1f\x8b", 2) + QByteArray("abc"), std::nullopt},
                      ReadCase{"MarkOnlyThenText", QByteArray("\x1f", 1) + QByteArray("abc"),
                               QStringLiteral("\x1f"
                                              "abc")},
                      ReadCase{"NotUtf8", QByteArray("caf\xe9"), std::nullopt}),
    test::CaseName());

struct ProviderCase {
    const char* name;
    QString url;
    bool empty;
};

class ImageProviders : public CacheTest, public ::testing::WithParamInterface<ProviderCase> {};

TEST_P(ImageProviders, AcceptOnlyHttpAddresses)
{
    // The call takes the height before the width, while the provider lists the width first: 180
    // and 120 here become 120 and 180 below. The address is kept as given, capitals included,
    // though its scheme is matched in either case.
    const CachedImageProvider provider = wrappedCachedNetworkImageProvider(logger, GetParam().url, 180, 120);
    EXPECT_EQ(provider.isEmpty(), GetParam().empty);
    EXPECT_EQ(provider.scale, 1.0);
    if (!GetParam().empty) {
        EXPECT_EQ(provider, (CachedImageProvider{GetParam().url, 120, 180, 1.0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, ImageProviders,
                         ::testing::Values(ProviderCase{"Empty", QString(), true},
                                           ProviderCase{"Ftp", QStringLiteral("ftp://host/logo.png"), true},
                                           ProviderCase{"HttpsInCapitals", QStringLiteral("HTTPS://HOST/LOGO.PNG"),
                                                        false},
                                           ProviderCase{"Http", QStringLiteral("http://host/logo.png"), false}),
                         test::CaseName());

// The string serves as a byte container: toStdString keeps the zero bytes of the PNG, so the
// origin can send it like any other text.
std::string pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST_F(FileStoreTest, CachedImagesAreScaledDownOnDecodeButNeverEnlarged)
{
    origin.set("/poster.png", OriginResource::text(pngOf(400, 200)).withContentType("image/png"));
    origin.set("/logo.png",
               OriginResource::text(pngOf(50, 20)).withContentType("image/png").withGzip(GzipMode::Encoded));
    const auto load = [&](const std::string& path, int maxHeight, int maxWidth) {
        return runTask(
            loadCachedImage(images, logger, wrappedCachedNetworkImageProvider(logger, url(path), maxHeight, maxWidth)));
    };
    EXPECT_EQ(load("/poster.png", 300, 300).size(), QSize(300, 150));
    EXPECT_EQ(load("/poster.png", 180, 120).size(), QSize(120, 60));
    EXPECT_EQ(load("/poster.png", 0, 0).size(), QSize(400, 200));
    EXPECT_EQ(load("/logo.png", 300, 300).size(), QSize(50, 20));
    EXPECT_EQ(origin.countRequests("/poster.png"), 1u);
    // A failed download and an empty provider both give a null image instead of an exception, so a
    // caller has just one case to handle.
    EXPECT_TRUE(load("/missing.png", 300, 300).isNull());
    EXPECT_TRUE(runTask(loadCachedImage(images, logger, {})).isNull());
}

}  // namespace
}  // namespace korvid::test
