/*
 * Drives the HTTP cache against a local origin server and a virtual clock, then checks what the
 * caller gets, which requests reached the server and what is left on disk. An entry is a body file
 * and a metadata file, both named by the key derived from its address. The tests take entries
 * through download, revalidation, expiry, refresh, failure and damage, and mostly tell a disk read
 * from a download by counting the origin's requests. The last two tests check the metadata's JSON
 * form without a server.
 */
#include "app/caches/cache_error.h"
#include "app/caches/gzip.h"
#include "app/caches/http_cache.h"
#include "app/caches/key_lock.h"
#include "tests/caches/cache_test_fixture.h"
#include "tests/peers/http_origin.h"
#include "tests/support/case_names.h"

#include <QDir>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

namespace korvid::test {
namespace {

using peers::GzipMode;
using peers::OriginResource;
using simple_http_cache::CacheMetadata;
using simple_http_cache::HttpCache;
using json = nlohmann::ordered_json;

// The cache is declared after the origin and borrows the base fixture's logger, clock and network,
// so it is destroyed before all of them.
class HttpCacheTest : public CacheTest {
protected:
    HttpCacheTest() { origin.start(); }

    QString url(const std::string& path) const { return QString::fromStdString(origin.url(path)); }
    QString get(const std::string& path, HttpHeaders headers = {})
    {
        // A CacheError thrown inside the coroutine comes out of runTask, which is why tests can
        // wrap get() in a plain try block.
        return runTask(cache.downloadWithCache(url(path), std::move(headers)));
    }
    // This asks the cache itself, so it would download the body if no usable entry were stored.
    // Request counts checked after a call to it therefore also show that the entry was served from
    // disk.
    QString binPath(const std::string& path) { return runTask(cache.downloadWithCachePath(url(path))).path; }
    // Works the path out from the key without a request, so it can also be used for an entry that
    // should not exist.
    QString metaPath(const QString& address)
    {
        return QDir(cache.directory()).filePath(HttpCache::cacheKey(address) + QStringLiteral(".meta.json"));
    }
    json meta(const QString& address)
    {
        const QByteArray bytes = fileBytes(metaPath(address));
        return json::parse(bytes.constBegin(), bytes.constEnd());
    }

    peers::HttpOrigin origin;
    HttpCache cache{logger, clock, network};
};

TEST_F(HttpCacheTest, RevalidatesAnEntryWithAnEntityTagAndServesItFromDiskOn304)
{
    // The entry is fresh for 600 seconds, yet its entity tag makes the second read ask the server
    // again. That gives two requests but one body sent, as the second answer is a 304.
    origin.set("/live", OriginResource::text("channel list").withEtag("\"v1\"").withCacheControl("max-age=600"));
    EXPECT_EQ(get("/live"), QStringLiteral("channel list"));
    EXPECT_EQ(get("/live"), QStringLiteral("channel list"));

    const auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(origin.bodiesSent("/live"), 1u);
    EXPECT_EQ(requests[0].header("Accept-Encoding"), "gzip");
    EXPECT_EQ(requests[1].header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(requests[1].status, 304);
}

// The entry's files are read and written on a pool thread: while another thread holds the entry's lock, the
// caller's event loop goes on and its call simply waits.
TEST_F(HttpCacheTest, TheCallersThreadNeverWaitsOnTheEntrysFiles)
{
    origin.set("/busy", OriginResource::text("busy list").withCacheControl("max-age=600"));
    // The lock is taken on the path of the entry's body file, so this must be the same path that
    // the cache builds.
    const QString bin = QDir(cache.directory()).filePath(HttpCache::cacheKey(url("/busy")) + QStringLiteral(".bin"));
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::atomic<bool> releasedByTheCaller{false};
    std::thread holder([&] {
        KeyLock lock(bin);
        holding = true;
        // A safety limit only: a caller that blocks on the lock cannot release it, and the check below fails.
        for (int i = 0; i < 500 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Read while the lock is still held: true means the caller got on with its work within the
        // limit of 500 waits of 10 ms, about five seconds.
        releasedByTheCaller = released.load();
    });
    // Without this wait the download could take the lock first, and the test would prove nothing.
    while (!holding)
        std::this_thread::yield();
    std::optional<QString> body;
    // The closure is kept in a named variable because the coroutine reaches its captures through
    // it after resuming; a temporary closure would be gone by then.
    auto fetching = [&]() -> QCoro::Task<> {
        body = co_await cache.downloadWithCache(url("/busy"));
    };
    // A QCoro task starts running at the call and returns here at its first suspension, so a
    // blocking wait for the lock would hold up this line.
    auto task = fetching();
    released = true;  // only reached if the call above did not wait on the lock
    // Joining first makes sure the holder has stored its result before it is checked.
    holder.join();
    EXPECT_TRUE(releasedByTheCaller);
    EXPECT_TRUE(waitUntil([&] { return body.has_value(); }));
    EXPECT_EQ(body, QStringLiteral("busy list"));
}

TEST_F(HttpCacheTest, ServesAnEntryWithoutEntityTagUntilItExpiresThenDownloadsAgain)
{
    origin.set("/vod", OriginResource::text("movies").withCacheControl("max-age=600"));
    get("/vod");
    // 599 seconds is one short of max-age, so the entry is served without a request. The 2 seconds
    // added below make 601, one past it, and the next read downloads again.
    clock.advance(599'000);
    EXPECT_EQ(get("/vod"), QStringLiteral("movies"));
    EXPECT_EQ(origin.countRequests("/vod"), 1u);
    clock.advance(2'000);
    get("/vod");
    EXPECT_EQ(origin.countRequests("/vod"), 2u);
}

TEST_F(HttpCacheTest, AFreshEntryIsServedWhenRevalidationCannotReachTheServer)
{
    origin.set("/series", OriginResource::text("series list").withEtag("\"s1\"").withCacheControl("max-age=600"));
    get("/series");
    // The entity tag makes the next read try the server. As that fails while the entry is within
    // its 600 seconds, the stored body is used.
    origin.stop();
    EXPECT_EQ(get("/series"), QStringLiteral("series list"));
}

TEST_F(HttpCacheTest, AnExpiredEntryIsNeverServedWhenTheServerCannotBeReached)
{
    origin.set("/old", OriginResource::text("old").withCacheControl("max-age=10"));
    get("/old");
    // 11 seconds is past the max-age of 10, so the stored body may no longer stand in for the
    // server.
    clock.advance(11'000);
    origin.stop();
    try {
        get("/old");
        // Reached when get() returns instead of throwing; the error must then be of the network
        // kind, not just any failure.
        FAIL() << "a stale copy was served";
    } catch (const CacheError& error) {
        EXPECT_EQ(error.kind(), CacheError::Kind::network);
    }
}

TEST_F(HttpCacheTest, ARefreshAsksPastAFreshEntryAndAWholeNewBodyReplacesIt)
{
    origin.set("/lists", OriginResource::text("old lists").withCacheControl("max-age=600"));
    get("/lists");
    // The clock has not moved, so the stored copy is still fresh. A second request can therefore
    // come only from the refresh passing over it.
    origin.set("/lists", OriginResource::text("new lists").withCacheControl("max-age=600"));
    const QString path = runTask(cache.refreshWithCachePath(url("/lists"))).path;
    EXPECT_EQ(origin.countRequests("/lists"), 2u);
    EXPECT_EQ(fileBytes(path), QByteArray("new lists"));
    // A plain read after the refresh must find the new body, which shows that the entry itself was
    // replaced.
    EXPECT_EQ(get("/lists"), QStringLiteral("new lists"));
}

// A refresh that fails keeps the stored entry for the next reader, a start without the server among them.
struct FailedRefreshCase {
    const char* name;
    bool serverGone;  // else the server answers 500
};

// Joins the cache fixture with a parameter, so each case gets its own origin and cache.
class HttpCacheFailedRefresh : public HttpCacheTest, public ::testing::WithParamInterface<FailedRefreshCase> {};

TEST_P(HttpCacheFailedRefresh, KeepsTheStoredEntry)
{
    origin.set("/lists", OriginResource::text("stored lists").withCacheControl("max-age=600"));
    get("/lists");
    if (GetParam().serverGone)
        origin.stop();
    else
        origin.set("/lists", OriginResource::text("error page").withStatus(500));
    EXPECT_THROW(runTask(cache.refreshWithCachePath(url("/lists"))), CacheError);
    // The entry has no entity tag and is still fresh, so this read needs no server and succeeds
    // even with the origin stopped.
    EXPECT_EQ(get("/lists"), QStringLiteral("stored lists"));
    // The metadata must survive as well as the body. This address holds no credentials, so the
    // stored form equals the real one.
    EXPECT_EQ(meta(url("/lists"))["url"], url("/lists").toStdString());
}

INSTANTIATE_TEST_SUITE_P(Refresh, HttpCacheFailedRefresh,
                         ::testing::Values(FailedRefreshCase{"ServerGone", true},
                                           FailedRefreshCase{"ErrorStatus", false}),
                         CaseName());

TEST_F(HttpCacheTest, AFailedStatusThrowsWithTheStatusAndMaskedAddress)
{
    // The credentials are in the query so that the message can be checked for a leak of the
    // password.
    const QString address = url("/missing?username=bob&password=hunter2");
    try {
        runTask(cache.downloadWithCache(address, {}));
        FAIL() << "a 404 was accepted";
    } catch (const CacheError& error) {
        EXPECT_EQ(error.kind(), CacheError::Kind::httpStatus);
        EXPECT_EQ(error.status(), 404);
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("HTTP 404: http://127.0.0.1:")));
        EXPECT_FALSE(error.message().contains(QStringLiteral("hunter2")));
    }
    // A refused status must not leave an entry behind, or a later read could take the error for
    // content.
    EXPECT_FALSE(QFile::exists(metaPath(address)));
}

TEST_F(HttpCacheTest, StoresTheMaskedAddressUnderTheDigestOfTheRealOne)
{
    origin.set("/player_api.php", OriginResource::text("[]"));
    const QString address = url("/player_api.php?username=bob&password=hunter2");
    runTask(cache.downloadWithCache(address, {}));
    // Finding the file by the unmasked address shows that the key comes from the real one, while
    // the url field inside is masked. Accounts that differ only in their credentials thus do not
    // share an entry.
    const json stored = meta(address);
    EXPECT_EQ(stored["url"].get<std::string>().find("hunter2"), std::string::npos);
    EXPECT_NE(stored["url"].get<std::string>().find("player_api.php"), std::string::npos);
    EXPECT_EQ(stored["headers"], json::object());
    // A missing entity tag is written as null, not left out; reading a const json with [] needs
    // the key to be there.
    EXPECT_EQ(stored["etag"], nullptr);
}

struct ExpiryCase {
    const char* name;
    std::string cacheControl;
    std::string expires;
    // Lifetime counted from cachedAt, not from the time of the test run.
    qint64 expectedSeconds;
};

class HttpCacheExpiry : public HttpCacheTest, public ::testing::WithParamInterface<ExpiryCase> {};

// The virtual clock starts at 2023-11-14T22:13:20Z.
TEST_P(HttpCacheExpiry, ExpiresAsTheReplyHeadersSay)
{
    origin.set("/e",
               OriginResource::text("x").withCacheControl(GetParam().cacheControl).withExpires(GetParam().expires));
    get("/e");
    const json stored = meta(url("/e"));
    const QDateTime cachedAt = QDateTime::fromString(QString::fromStdString(stored["cachedAt"]), Qt::ISODateWithMs);
    const QDateTime expires = QDateTime::fromString(QString::fromStdString(stored["expires"]), Qt::ISODateWithMs);
    // The stored time must equal the virtual clock's, so a cache that read the system time would
    // fail here.
    EXPECT_EQ(cachedAt.toMSecsSinceEpoch(), clock.nowMs());
    EXPECT_EQ(cachedAt.secsTo(expires), GetParam().expectedSeconds);
}

// From the clock's start at 22:13:20 to the Expires date at 00:13:20 is two hours, hence 7200. The
// same date beside an unreadable max-age gives 3600: a max-age that is present but not a number
// leads to the default hour, not to Expires.
INSTANTIATE_TEST_SUITE_P(Headers, HttpCacheExpiry,
                         ::testing::Values(ExpiryCase{"MaxAge", "public, max-age=600", "", 600},
                                           ExpiryCase{"MaxAgeNotANumberIgnoresExpires", "max-age=soon",
                                                      "Wed, 15 Nov 2023 00:13:20 GMT", 3600},
                                           ExpiryCase{"NoHeaders", "", "", 3600},
                                           ExpiryCase{"ExpiresDate", "", "Wed, 15 Nov 2023 00:13:20 GMT", 7200},
                                           ExpiryCase{"ExpiresNotADate", "", "tomorrow", 3600},
                                           ExpiryCase{"OtherDirectivesOnly", "no-cache", "", 3600}),
                         test::CaseName());

struct BodyCase {
    const char* name;
    OriginResource resource;
    // Expected both of the bytes on disk and of the isGzipped field.
    bool storedAsGzip;
};

class HttpCacheBodies : public HttpCacheTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HttpCacheBodies, StoresTheBodyAsReceivedAndReadsItBackAsText)
{
    origin.set("/b", GetParam().resource);
    EXPECT_EQ(get("/b"), QString::fromStdString(GetParam().resource.body));
    const QByteArray stored = fileBytes(binPath("/b"));
    EXPECT_EQ(isGzip(stored), GetParam().storedAsGzip);
    EXPECT_EQ(meta(url("/b"))["isGzipped"].get<bool>(), GetParam().storedAsGzip);
    // The second read comes from disk, through the same decoding.
    EXPECT_EQ(get("/b"), QString::fromStdString(GetParam().resource.body));
    // Three calls went before this, two reads and one path lookup, and only the first may reach
    // the server.
    EXPECT_EQ(origin.countRequests("/b"), 1u);
}

// The path call leaves the body on disk as received (gzip stays gzip) and serves it from there the next time.
TEST_P(HttpCacheBodies, ThePathCallStoresTheBodyAsReceived)
{
    origin.set("/b", GetParam().resource);
    const auto downloaded = runTask(cache.downloadWithCachePath(url("/b")));
    EXPECT_EQ(isGzip(fileBytes(downloaded.path)), GetParam().storedAsGzip);
    // Unpacks gzip and passes plain bytes through, so one comparison serves both stored forms.
    EXPECT_EQ(gunzipOrRaw(fileBytes(downloaded.path)), QByteArray::fromStdString(GetParam().resource.body));
    const auto served = runTask(cache.downloadWithCachePath(url("/b")));
    EXPECT_EQ(served.path, downloaded.path);
    EXPECT_EQ(origin.countRequests("/b"), 1u);
}

// The single byte 0x1f is half of the gzip mark and must be kept as plain text; the empty body
// must likewise be stored and served, not taken for a missing one.
INSTANTIATE_TEST_SUITE_P(
    Encodings, HttpCacheBodies,
    ::testing::Values(
        BodyCase{"Plain", OriginResource::text("#EXTM3U\nplain"), false},
        BodyCase{"GzipEncoded", OriginResource::text("#EXTM3U\ncompressed").withGzip(GzipMode::Encoded), true},
        BodyCase{"DeclaredGzipButPlain", OriginResource::text("#EXTM3U\nlying").withClaimedGzip(), true},
        BodyCase{"GzipWithoutHeader", OriginResource::text("#EXTM3U\nraw gz").withGzip(GzipMode::Raw), true},
        BodyCase{"OneByteThatStartsTheMark", OriginResource::text("\x1f"), false},
        BodyCase{"Empty", OriginResource::text(""), false}),
    test::CaseName());

TEST_F(HttpCacheTest, BytesThatAreNotUtf8FailAsAFormatErrorAndStayCached)
{
    // The byte 0xE9 opens a three-byte sequence in UTF-8, but the body ends there, so it cannot be
    // decoded.
    origin.set("/latin1", OriginResource::text("caf\xe9"));
    try {
        get("/latin1");
        FAIL() << "invalid UTF-8 was accepted";
    } catch (const CacheError& error) {
        EXPECT_EQ(error.kind(), CacheError::Kind::format);
    }
    // The body stays on disk as it came (the origin may have compressed it on the way).
    EXPECT_EQ(gunzipOrRaw(fileBytes(binPath("/latin1"))), QByteArray("caf\xe9"));
    // Still one request after the failed read and the path lookup: the body was stored although
    // its decoding failed, and the failure did not drop it.
    EXPECT_EQ(origin.countRequests("/latin1"), 1u);
}

TEST_F(HttpCacheTest, RewritesAnEntryWhoseMetadataIsCorruptOrWhoseBodyIsGone)
{
    origin.set("/c", OriginResource::text("catalogue").withCacheControl("max-age=600"));
    get("/c");
    // Unreadable metadata counts as no entry: the body file is still there and max-age has not
    // passed, yet the next read downloads and writes both anew.
    writeBytes(metaPath(url("/c")), "{not json");
    EXPECT_EQ(get("/c"), QStringLiteral("catalogue"));
    EXPECT_EQ(origin.countRequests("/c"), 2u);
    EXPECT_EQ(meta(url("/c"))["url"], origin.url("/c"));

    // The lookup is served from the rewritten entry without a request, so the third request below
    // belongs to the read that finds metadata without a body.
    QFile::remove(binPath("/c"));
    EXPECT_EQ(get("/c"), QStringLiteral("catalogue"));
    EXPECT_EQ(origin.countRequests("/c"), 3u);
}

TEST_F(HttpCacheTest, CallsWithDifferentHeadersShareOneEntryAndSendTheirHeaders)
{
    origin.set("/h", OriginResource::text("shared").withCacheControl("max-age=600"));
    get("/h", {{QStringLiteral("User-Agent"), QStringLiteral("Korvid/1")}});
    get("/h", {{QStringLiteral("User-Agent"), QStringLiteral("Other/2")}});
    const auto requests = origin.requests();
    // The key is made from the address alone. The second call finds a fresh entry and sends
    // nothing, so the server sees the first caller's User-Agent.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("User-Agent"), "Korvid/1");
}

TEST(CacheMetadata, ReadsOptionalFieldsAndRefusesMissingRequiredOnes)
{
    const auto minimal =
        CacheMetadata::fromJson(json::parse(R"({"url":"http://a","cachedAt":"2024-01-01T10:00:00.000","headers":{}})"));
    ASSERT_TRUE(minimal);
    EXPECT_FALSE(minimal->isGzipped);
    EXPECT_FALSE(minimal->expires);
    // An entry without an expiry date does not expire, even a century on.
    EXPECT_FALSE(minimal->isExpired(QDateTime::currentDateTime().addYears(100)));

    // An explicit null counts as an absent optional field, and the fraction .123456 is cut to 123
    // milliseconds.
    const auto withMicros = CacheMetadata::fromJson(json::parse(
        R"({"url":"u","cachedAt":"2024-01-01T10:00:00.123456","expires":null,"headers":{},"isGzipped":null})"));
    ASSERT_TRUE(withMicros);
    EXPECT_EQ(withMicros->cachedAt.time().msec(), 123);

    // Refused in turn: no cachedAt, no headers, and a url that is a number instead of a string.
    EXPECT_FALSE(CacheMetadata::fromJson(json::parse(R"({"url":"u","headers":{}})")));
    EXPECT_FALSE(CacheMetadata::fromJson(json::parse(R"({"url":"u","cachedAt":"2024-01-01T10:00:00.000"})")));
    EXPECT_FALSE(
        CacheMetadata::fromJson(json::parse(R"({"url":1,"cachedAt":"2024-01-01T10:00:00.000","headers":{}})")));
}

TEST(CacheMetadata, WritesFieldsInOrderAndReadsThemBack)
{
    CacheMetadata metadata;
    metadata.url = QStringLiteral("http://a/b");
    metadata.etag = QStringLiteral("W/\"x\"");
    // The odd 123 milliseconds show, through the comparison at the end, that the written time
    // keeps its fraction.
    metadata.cachedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
    metadata.expires = metadata.cachedAt.addSecs(60);
    metadata.isGzipped = true;
    const json out = metadata.toJson();
    // ordered_json keeps members in the order they were inserted, so this list is the order
    // toJson() wrote them in.
    std::vector<std::string> keys;
    for (const auto& item : out.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "etag", "expires", "cachedAt", "headers", "isGzipped"}));
    EXPECT_EQ(CacheMetadata::fromJson(out), metadata);
}

}  // namespace
}  // namespace korvid::test
