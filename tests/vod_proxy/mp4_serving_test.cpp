/*
 * Plays MP4 files through the proxy from a scripted origin and compares each answer with the known
 * bytes of the file. A test sets the origin's switches, starts a manager, prepares a URL to get a
 * media id, and sends range requests as a player would; it then looks at the reply, at the
 * requests the origin saw, or at the chunk files on disk. Most tests run on the fixture's clock,
 * which moves only when told to. The last one runs a manager on a thread of its own and destroys
 * it while a request is open.
 */
#include "app/vod_proxy/chunk_grid.h"
#include "app/vod_proxy/mp4_store.h"
#include "tests/vod_proxy/proxy_fixture.h"
#include "tests/vod_proxy/range_headers.h"

#include <QDir>
#include <QFile>

namespace korvid::vod_proxy::test {
namespace {

using Mp4Serving = ProxyFixture;

// First and last offset of "bytes <first>-<last>/<total>".
std::pair<qint64, qint64> parseContentRangeForTest(const std::string& text)
{
    // In "bytes 0-99/20971520" the first number starts at offset 6, the dash is at 7 and the slash
    // at 10, which gives 0 and 99.
    const std::size_t dash = text.find('-');
    const std::size_t slash = text.find('/');
    return {std::stoll(text.substr(6, dash - 6)), std::stoll(text.substr(dash + 1, slash - dash - 1))};
}

// Compares the whole header text, so a request for the same bytes cut at other offsets is not
// counted.
std::size_t originRangeRequests(const peers::RangeOrigin& origin, const std::string& rangeText)
{
    std::size_t n = 0;
    for (const auto& seen : origin.requests())
        n += seen.range == rangeText ? 1 : 0;
    return n;
}

TEST_F(Mp4Serving, ASmallFilePlaysWholeAndComesBackFromDiskWithoutTheOrigin)
{
    const qint64 size = 700 * 1024;
    startOrigin(size);
    startManager();
    const auto media = prepare(origin->url("/movie/u/p/1.mp4"));
    ASSERT_TRUE(media);
    // No Range header is sent, yet the answer is a 206 whose Content-Range tells the length: 700 *
    // 1024 = 716,800 bytes, the last at offset 716,799.
    const Reply first = request(mediaPath(*media));
    EXPECT_EQ(first.status, 206);
    EXPECT_EQ(first.header("Content-Range"), "bytes 0-716799/716800");
    EXPECT_TRUE(holdsFileBytes(first.body, 0, size));
    for (const auto& seen : origin->requests())
        EXPECT_FALSE(seen.range.empty()) << "the proxy only ever asks for ranges";

    startManager();  // the next run over the same cache
    // Cleared after the restart, so whatever is recorded from here on comes from the second
    // manager.
    origin->clearRequests();
    const auto again = prepare(origin->url("/movie/u/p/1.mp4"));
    ASSERT_TRUE(again);
    // A media id belongs to one prepare call, while the cache folder is named after the URL. That
    // is why a new id still finds the old chunks.
    EXPECT_NE(again->mediaId, media->mediaId);
    const Reply second = request(mediaPath(*again));
    EXPECT_TRUE(holdsFileBytes(second.body, 0, size));
    EXPECT_TRUE(origin->requests().empty());
    const auto snapshot = manager->cacheSnapshotFor(again->mediaId);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->totalBytes, size);
    // The end of a span is inclusive, and the complete file must be reported as one span, however
    // many chunks hold it.
    EXPECT_EQ(snapshot->spans, (std::vector<LocalProxyCachedSpan>{{0, size - 1}}));
}

TEST_F(Mp4Serving, WithoutRangeTheFirstFourMibAreAnsweredAsPartialContent)
{
    startOrigin(100 * MiB);
    startManager();
    const auto media = prepare(origin->url("/big.mp4"));
    ASSERT_TRUE(media);
    const Reply reply = request(mediaPath(*media));
    EXPECT_EQ(reply.status, 206);
    // The window is 4 * 1,048,576 = 4,194,304 bytes, so it ends at offset 4,194,303; the total
    // after the slash tells the player that more follows.
    EXPECT_EQ(reply.header("Content-Range"), "bytes 0-4194303/104857600");
    EXPECT_EQ(reply.header("Content-Length"), "4194304");
    EXPECT_TRUE(holdsFileBytes(reply.body, 0, 4 * MiB));
}

struct RangeReplyCase {
    const char* name;
    const char* rangeHeader;
    int status;
    const char* contentRange;
};

class Mp4RangeReplies : public ProxyFixture, public testing::WithParamInterface<RangeReplyCase> {};

TEST_P(Mp4RangeReplies, EachRangeShapeGetsItsAnswer)
{
    startOrigin(20 * MiB);
    startManager();
    const auto media = prepare(origin->url("/r.mp4"));
    ASSERT_TRUE(media);
    const Reply reply = request(mediaPath(*media), range(GetParam().rangeHeader));
    EXPECT_EQ(reply.status, GetParam().status);
    EXPECT_EQ(reply.header("Content-Range"), GetParam().contentRange);
    // The expected bytes are taken from the reply's own Content-Range, so one check fits all the
    // shapes: 20971000-20971519 means 520 bytes from offset 20,971,000.
    if (reply.status == 206) {
        const auto parsed = parseContentRangeForTest(reply.header("Content-Range"));
        EXPECT_TRUE(holdsFileBytes(reply.body, parsed.first, parsed.second - parsed.first + 1));
    }
}

// A suffix range gets the opening window from offset 0, and of several ranges only the first is
// served. The file has 20 * 1,048,576 = 20,971,520 bytes, so that offset is the first one outside
// it and the 416 reply names the length.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Mp4RangeReplies,
    testing::Values(RangeReplyCase{"Suffix", "bytes=-500", 206, "bytes 0-4194303/20971520"},
                    RangeReplyCase{"Several", "bytes=0-99,200-299", 206, "bytes 0-99/20971520"},
                    // The server library refuses a range that ends before it starts before the proxy sees it.
                    RangeReplyCase{"EndBeforeStart", "bytes=100-50", 416, ""},
                    RangeReplyCase{"OneByte", "bytes=0-0", 206, "bytes 0-0/20971520"},
                    RangeReplyCase{"LastBytes", "bytes=20971000-", 206, "bytes 20971000-20971519/20971520"},
                    RangeReplyCase{"PastTheEnd", "bytes=20971520-", 416, "bytes */20971520"}),
    korvid::test::CaseName());

TEST_F(Mp4Serving, TwoReadersOfOneChunkCostOneOriginRequest)
{
    startOrigin(20 * MiB);
    // The origin holds its replies back, which keeps the chunk unfinished while both readers
    // arrive.
    origin->setSwitches({.stall = true});
    startManager();
    const auto media = prepare(origin->url("/shared.mp4"));
    ASSERT_TRUE(media);
    // Both ranges lie inside the chunk from 2,097,152 to 2,621,439, which is 512 KiB long, and
    // they do not overlap each other.
    auto a = send(mediaPath(*media), range("bytes=2097152-2097999"));
    auto b = send(mediaPath(*media), range("bytes=2098000-2099999"));
    // Both requests must be inside the proxy before the origin is released. Otherwise the second
    // could find the chunk already on disk, and the test would pass without any sharing.
    ASSERT_TRUE(korvid::test::waitUntil([&] { return lines.filter(QStringLiteral("REQUEST")).size() == 2; }));
    ASSERT_TRUE(korvid::test::waitUntil([&] { return originRangeRequests(*origin, "bytes=2097152-2621439") == 1; }));
    origin->releaseStalls();
    EXPECT_TRUE(holdsFileBytes(wait(a).body, 2097152, 848));
    EXPECT_TRUE(holdsFileBytes(wait(b).body, 2098000, 2000));
    // Counted again after both replies, since a second request for the chunk could have gone out
    // after the first count.
    EXPECT_EQ(originRangeRequests(*origin, "bytes=2097152-2621439"), 1u);
}

TEST_F(Mp4Serving, AnUnknownTotalIsAwaitedEightSecondsThenLeftOpen)
{
    startOrigin(200 * MiB);
    origin->setSwitches({.hideTotal = true});
    startManager();
    const auto media = prepare(origin->url("/hidden.mp4"));
    ASSERT_TRUE(media);
    auto pending = send(mediaPath(*media));
    // The wait is armed (on the proxy's thread) before the clock moves: the tail's line below names the total
    // length too, and may come first.
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return !lines.filter(QStringLiteral("Waiting up to 8000 ms for the file's total length")).isEmpty(); }));
    // The tail's suffix reply hides the total too: it cannot tell the length.
    ASSERT_TRUE(korvid::test::waitUntil([&] {
        return !lines.filter(QStringLiteral("Unable to determine total length from tail suffix response")).isEmpty();
    }));
    // 7,900 ms on the test clock is still short of the 8,000 ms limit, so the reply must be
    // pending after 100 ms of real time; the next 100 ms reach the limit exactly.
    clock.advance(7900);
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    clock.advance(100);
    const Reply reply = wait(pending);
    EXPECT_EQ(reply.status, 206);
    // The star stands for a length that is not known, and the window is still the usual 4 MiB.
    EXPECT_EQ(reply.header("Content-Range"), "bytes 0-4194303/*");
    EXPECT_TRUE(holdsFileBytes(reply.body, 0, 4 * MiB));
    // 104,857,600 is exactly 100 MiB, the first offset past the limit. The file really has 200
    // MiB, so it is the unknown length and not the file's end that refuses this range.
    const Reply beyond = request(mediaPath(*media), range("bytes=104857600-"));
    EXPECT_EQ(beyond.status, 416) << "nothing past 100 MiB while the length is unknown";
}

TEST_F(Mp4Serving, APlayerFollowingWindowsReadsTheFileExactlyThroughResets)
{
    // The odd 12,345 bytes keep the file from ending on a whole MiB, so the last read is a short
    // one.
    const qint64 size = 24 * MiB + 12345;
    startOrigin(size);
    origin->setSwitches({.resetAfter = 100'000, .resets = 3});
    ProxyConfig settings = config();
    // A billion milliseconds is more than eleven days, so the resets and what the proxy does about
    // them decide the result, not this timeout.
    settings.firstChunkTimeoutMs = 1'000'000'000;
    startManager(settings);
    const auto media = prepare(origin->url("/windows.mp4"));
    ASSERT_TRUE(media);
    qint64 at = 0;
    while (at < size) {
        // Each open-ended range is answered with one window, and the next begins where that one
        // stopped: after 4,194,304 bytes the player asks for "bytes=4194304-".
        const Reply reply = request(mediaPath(*media), range("bytes=" + std::to_string(at) + "-"), 200);
        ASSERT_EQ(reply.status, 206) << at;
        // An empty body would leave the offset where it is and the loop would not end, so the test
        // stops here.
        ASSERT_FALSE(reply.body.empty());
        ASSERT_TRUE(holdsFileBytes(reply.body, at, static_cast<qint64>(reply.body.size()))) << at;
        at += static_cast<qint64>(reply.body.size());
    }
    EXPECT_EQ(at, size);
}

TEST_F(Mp4Serving, AChunkThatVanishedIsFetchedAgainAndTheStreamGoesOn)
{
    startOrigin(8 * MiB);
    startManager();
    const auto media = prepare(origin->url("/vanish.mp4"));
    ASSERT_TRUE(media);
    // Fills the cache with the first 2 MiB, so the chunk removed below is one the running manager
    // has already stored.
    ASSERT_EQ(request(mediaPath(*media), range("bytes=0-2097151")).status, 206);
    // The chunk at 1 MiB lies in the middle of the range, so the second read starts on cached
    // bytes and meets the gap on its way.
    const QString chunk = config().cacheRoot + u'/' + Mp4Store::folderNameFor(media->originalUrl) +
                          QStringLiteral("/chunks/") + chunkFileName(1048576);
    ASSERT_TRUE(QFile::remove(chunk));
    const Reply reply = request(mediaPath(*media), range("bytes=0-2097151"));
    EXPECT_TRUE(holdsFileBytes(reply.body, 0, 2 * MiB));
    // The chunk must be back on disk, not just passed through to the player.
    EXPECT_TRUE(QFile::exists(chunk));
}

TEST_F(Mp4Serving, AnOriginThatIgnoresRangesIsNeverShiftedAndIsPlayedDirectNextTime)
{
    startOrigin(20 * MiB);
    // The origin now answers a range request with the file from its first byte.
    origin->setSwitches({.ignoreRange = true});
    startManager();
    const auto media = prepare(origin->url("/plain.mp4"));
    ASSERT_TRUE(media);
    // The range starts at 16 MiB. Bytes from the file's start stored there would be served later
    // as the wrong part of the film, so the proxy answers 502.
    const Reply late = request(mediaPath(*media), range("bytes=16777216-"));
    EXPECT_EQ(late.status, 502);
    const Reply early = request(mediaPath(*media), range("bytes=0-1000"));
    EXPECT_EQ(early.status, 206);
    EXPECT_TRUE(holdsFileBytes(early.body, 0, 1001)) << "a whole-file reply is the chunk at 0, cut to its size";
    // An empty result means that no proxy address is given for this URL, now that the origin has
    // shown it does not honour ranges.
    EXPECT_FALSE(prepare(origin->url("/plain.mp4")));
    EXPECT_TRUE(errors.isEmpty()) << "playing direct is not a failure the user must see";
}

struct OriginRefusalCase {
    const char* name;
    int originStatus;
    const char* body;
    std::size_t originRequests;  // a refusal is retried only when it may pass, and refreshed at most twice
};

class Mp4OriginRefusals : public ProxyFixture, public testing::WithParamInterface<OriginRefusalCase> {};

// Each case asks for 100 bytes at 3 MiB, well inside the 4 MiB file, so the refusal comes from the
// origin's status and not from the range.
TEST_P(Mp4OriginRefusals, TheOriginsStatusReachesThePlayerAndNothingIsStored)
{
    startOrigin(4 * MiB);
    origin->setSwitches({.failStatus = GetParam().originStatus});
    ProxyConfig settings = config();
    settings.firstChunkTimeoutMs = 1'000'000'000;
    startManager(settings);
    const auto media = prepare(origin->url("/refused.mp4"));
    ASSERT_TRUE(media);
    const Reply reply = request(mediaPath(*media), range("bytes=3145728-3145827"), 500);
    EXPECT_EQ(reply.status, GetParam().originStatus);
    // Cutting the body to 100 characters keeps the output short should the proxy ever send video
    // bytes here.
    EXPECT_EQ(reply.body.substr(0, 100), GetParam().body);
    EXPECT_EQ(originRequestsFor("/refused.mp4"), GetParam().originRequests);
    const QString chunks =
        config().cacheRoot + u'/' + Mp4Store::folderNameFor(media->originalUrl) + QStringLiteral("/chunks");
    // A stored error reply would later be played as part of the film, so the chunk folder must
    // hold no file, not even a temporary one.
    EXPECT_TRUE(QDir(chunks).entryList(QDir::Files).isEmpty());
}

// 404 and 400 are final after one request. 501 is tried again three times, which makes 4, and 403
// gets the first request and two refreshes, which makes 3.
INSTANTIATE_TEST_SUITE_P(
    Statuses, Mp4OriginRefusals,
    testing::Values(OriginRefusalCase{"NotFound", 404, "Upstream resource not found.", 1},
                    OriginRefusalCase{"BadRequest", 400, "Upstream request failed with HTTP 400.", 1},
                    OriginRefusalCase{"NotImplemented", 501, "Upstream request failed with HTTP 501.", 4},
                    OriginRefusalCase{"LastingForbidden", 403, "Upstream request failed with HTTP 403.", 3}),
    korvid::test::CaseName());

TEST_F(Mp4Serving, AnOriginSeesAtMostEightConnections)
{
    startOrigin(64 * MiB);
    startManager();
    const auto media = prepare(origin->url("/many.mp4"));
    ASSERT_TRUE(media);
    // Ten readers are more than the limit of eight. They start 6 MiB apart and each gets a 4 MiB
    // window at most, so no two windows share a chunk that would save a connection; the last
    // starts at 54 MiB, inside the file.
    std::vector<std::future<Reply>> readers;
    for (int i = 0; i < 10; ++i)
        readers.push_back(send(mediaPath(*media), range("bytes=" + std::to_string(i * 6 * MiB) + "-")));
    // All the readers must still succeed: those over the limit have to wait their turn and are not
    // turned away.
    for (auto& reader : readers)
        EXPECT_EQ(wait(reader).status, 206);
    EXPECT_LE(origin->peakConnections(), 8);
}

}  // namespace
}  // namespace korvid::vod_proxy::test

namespace korvid::vod_proxy::test {
namespace {

// The window's own arrangement: the proxy's state on a thread of its own, in real time.
class Mp4OnItsOwnThread : public ProxyFixture {
protected:
    // Used in place of startManager. The fixture's clock is not passed in, so advancing it has no
    // effect on this manager. The sinks hold a pointer to the fixture, so the manager must not
    // outlive it.
    void startThreadedManager()
    {
        manager = std::make_unique<VodProxyManager>(
            config(), VodProxyManager::Sinks{[this](const QString& line) { lines << line; },
                                             [this](const QString& line) {
                                                 errors << line;
                                             }});
    }
};

TEST_F(Mp4OnItsOwnThread, ServesAFileAndClosesWhileARequestStillWaits)
{
    startOrigin(3 * MiB);
    startThreadedManager();
    const auto media = prepare(origin->url("/threaded.mp4"));
    ASSERT_TRUE(media);
    // 3 MiB fit into one 4 MiB window, so an open-ended range brings the whole file in a single
    // reply.
    EXPECT_TRUE(holdsFileBytes(request(mediaPath(*media), {{"Range", "bytes=0-"}}).body, 0, 3 * MiB));

    origin->setSwitches({.stall = true});
    const auto stalled = prepare(origin->url("/stalled.mp4"));
    ASSERT_TRUE(stalled);
    auto pending = send(mediaPath(*stalled));
    // The first file's request is one of the two lines. The second shows that the stalled request
    // has reached the proxy, so the reset below really meets it in flight.
    ASSERT_TRUE(korvid::test::waitUntil([&] { return lines.filter(QStringLiteral("REQUEST")).size() == 2; }));
    manager.reset();  // must not wait for the stalled origin
    // The waiting player must be let go, with an error or a closed connection, but not with a 206
    // for bytes that did not arrive.
    EXPECT_NE(wait(pending).status, 206);
    // Released only after the reply is in, so the origin cannot be what ended the wait.
    origin->releaseStalls();
}

}  // namespace
}  // namespace korvid::vod_proxy::test
