/*
 * Checks the proxy's small decision functions one by one, without a server or files: media type,
 * chunk grid and names, range parsing, upstream status and back-off rules, address handling, media
 * ids, routes, request refusal, the concurrency limiter and the relevance window. Rules with many
 * inputs are tables, where each row becomes a named test; the rest are plain tests. The rows sit
 * mostly on boundaries, so a changed limit shows up as a failing row.
 */
#include "app/vod_proxy/chunk_grid.h"
#include "app/vod_proxy/concurrency_limiter.h"
#include "app/vod_proxy/media_id.h"
#include "app/vod_proxy/media_type.h"
#include "app/vod_proxy/origin_address.h"
#include "app/vod_proxy/origin_source.h"
#include "app/vod_proxy/proxy_routes.h"
#include "app/vod_proxy/range_request.h"
#include "app/vod_proxy/relevance_window.h"
#include "app/vod_proxy/upstream_policy.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QUrlQuery>

namespace korvid::vod_proxy {
namespace {

constexpr qint64 MiB = 1024 * 1024;

struct TypeCase {
    const char* name;
    const char* url;
    const char* type;
};

class MediaTypeTable : public testing::TestWithParam<TypeCase> {};

TEST_P(MediaTypeTable, HlsForPlaylistsManifestsAndTranscodesMp4Otherwise)
{
    EXPECT_EQ(inferMediaType(QString::fromUtf8(GetParam().url)), QString::fromUtf8(GetParam().type));
}

// Anything without an HLS or DASH marker counts as mp4, including .mkv and .ts files. Markers are
// found in any letter case and also when percent-encoded. The last two addresses have a bracket
// that is never closed, so they do not parse as URLs; the marker in the text still decides.
INSTANTIATE_TEST_SUITE_P(
    Addresses, MediaTypeTable,
    testing::Values(
        TypeCase{"PlexTranscode", "http://plex.local:32400/video/:/transcode/universal/start?path=x&protocol=hls",
                 "hls"},
        TypeCase{"ProtocolInCapitals", "http://h/stream?PROTOCOL=HLS", "hls"},
        TypeCase{"EncodedProtocol", "http://h/go?x=protocol%3Dhls", "hls"}, TypeCase{"Mpd", "http://h/x.mpd", "hls"},
        TypeCase{"DashFolder", "http://h/dash/x", "hls"}, TypeCase{"PlaylistInCapitals", "http://h/a/B.M3U8", "hls"},
        TypeCase{"Mp4", "http://h/movie/u/p/1.mp4", "mp4"}, TypeCase{"Mkv", "http://h/movie/u/p/1.mkv", "mp4"},
        TypeCase{"Ts", "http://h/movie/u/p/1.ts", "mp4"}, TypeCase{"NoMarker", "http://h/watch?id=7", "mp4"},
        TypeCase{"UnparsableWithMarker", "http://[bad/x.m3u8", "hls"},
        TypeCase{"UnparsableWithout", "http://[bad/x", "mp4"}),
    test::CaseName());

// offset is any byte of a file, start is the first byte of the chunk holding it, and size is that
// chunk's full length.
struct GridCase {
    const char* name;
    qint64 offset;
    qint64 start;
    qint64 size;
};

class ChunkGridTable : public testing::TestWithParam<GridCase> {};

TEST_P(ChunkGridTable, OffsetsFallIntoSmallThenLargeChunks)
{
    EXPECT_EQ(chunkStartFor(GetParam().offset), GetParam().start);
    // The size is asked for the chunk's start, not for the offset within it.
    EXPECT_EQ(chunkSizeFor(GetParam().start), GetParam().size);
}

// Chunks are 512 KiB below 16 MiB and 4 MiB from there on. Byte 16777215 is the last of the small
// chunk starting at 16252928, and the next byte opens the first large chunk. 16 MiB is a multiple
// of both sizes, so the two grids meet without a gap or a short chunk.
INSTANTIATE_TEST_SUITE_P(Offsets, ChunkGridTable,
                         testing::Values(GridCase{"Zero", 0, 0, 512 * 1024},
                                         GridCase{"LastSmallByte", 16 * MiB - 1, 16 * MiB - 512 * 1024, 512 * 1024},
                                         GridCase{"FirstLarge", 16 * MiB, 16 * MiB, 4 * MiB},
                                         GridCase{"InsideFirstLarge", 20 * MiB - 1, 16 * MiB, 4 * MiB},
                                         GridCase{"SecondLarge", 20 * MiB, 20 * MiB, 4 * MiB}),
                         test::CaseName());

// The offset is padded with zeros to 16 digits, so sorting by name also sorts by offset. Reading a
// name back gives -1 unless it is exactly such a name and its number is a chunk start.
TEST(ChunkNames, SixteenDigitsAndOnlyGridStartsReadBack)
{
    EXPECT_EQ(chunkFileName(524288), QStringLiteral("chunk_0000000000524288.bin"));
    EXPECT_EQ(chunkFileName(16 * MiB), QStringLiteral("chunk_0000000016777216.bin"));
    EXPECT_EQ(chunkStartFromFileName(QStringLiteral("chunk_0000000000524288.bin")), 524288);
    // 100 is a well-formed number, but no chunk starts there.
    EXPECT_EQ(chunkStartFromFileName(QStringLiteral("chunk_0000000000000100.bin")), -1);
    EXPECT_EQ(chunkStartFromFileName(QStringLiteral("chunk_../../000000000.bin")), -1);
    // A temporary name must not read back as a chunk, or an unfinished download would be taken for
    // a complete one.
    EXPECT_EQ(chunkStartFromFileName(QStringLiteral("chunk_0000000000524288.bin.tmp")), -1);
}

struct RangeCase {
    const char* name;
    const char* header;
    // Empty when the header is missing or cannot be used; the request is then answered from byte
    // 0.
    std::optional<RangeBounds> parsed;
    qint64 plannedStart;  // the first byte answered for a 100 MiB file
    qint64 plannedEnd;
};

class RangeTable : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeTable, FirstByteRangeOrNoneAndThePromisedEnd)
{
    const std::optional<RangeBounds> parsed = parseRangeHeader(QByteArray(GetParam().header));
    EXPECT_EQ(parsed, GetParam().parsed);
    const qint64 start = parsed ? parsed->start : 0;
    EXPECT_EQ(start, GetParam().plannedStart);
    // planResponseEnd() gives the last byte of the answer, inclusive. It takes the requested end
    // if there is one, the start, and the file's length.
    EXPECT_EQ(planResponseEnd(parsed ? parsed->end : std::nullopt, start, 100 * MiB), GetParam().plannedEnd);
}

// An open end is limited to 4 MiB: from 100 the answer runs to 4194403. From 104857000 the limit
// would pass the end of the file, so it stops at the last byte, 104857599. An end before the start
// parses as written, and the plan answers one byte. Of several ranges only the first counts. A
// suffix range from a player is treated like no range at all, as is a number too large for 64
// bits.
INSTANTIATE_TEST_SUITE_P(
    Headers, RangeTable,
    testing::Values(RangeCase{"Missing", "", std::nullopt, 0, 4 * MiB - 1},
                    RangeCase{"OpenEnded", "bytes=100-", RangeBounds{100, std::nullopt}, 100, 100 + 4 * MiB - 1},
                    RangeCase{"Closed", "bytes=0-99", RangeBounds{0, 99}, 0, 99},
                    RangeCase{"Suffix", "bytes=-500", std::nullopt, 0, 4 * MiB - 1},
                    RangeCase{"OtherUnit", "items=0-99", std::nullopt, 0, 4 * MiB - 1},
                    RangeCase{"NotANumber", "bytes=abc-", std::nullopt, 0, 4 * MiB - 1},
                    RangeCase{"Several", "bytes=0-99,200-299", RangeBounds{0, 99}, 0, 99},
                    RangeCase{"EndBeforeStart", "bytes=100-50", RangeBounds{100, 50}, 100, 100},
                    RangeCase{"OneByte", "bytes=0-0", RangeBounds{0, 0}, 0, 0},
                    RangeCase{"PastTheEnd", "bytes=104857000-", RangeBounds{104857000, std::nullopt}, 104857000,
                              100 * MiB - 1},
                    RangeCase{"Blanks", " Bytes = 5 - 9 ", RangeBounds{5, 9}, 5, 9},
                    RangeCase{"Huge", "bytes=99999999999999999999-", std::nullopt, 0, 4 * MiB - 1}),
    test::CaseName());

TEST(ContentRange, StartEndAndTotalOrUnknown)
{
    EXPECT_EQ(parseContentRange("bytes 0-99/1000"), (ContentRange{0, 99, 1000}));
    // A star for the total means the origin does not tell the length; the range itself is still
    // good.
    EXPECT_EQ(parseContentRange("bytes 0-99/*"), (ContentRange{0, 99, std::nullopt}));
    // This form carries no byte range, only a length, so there is nothing to place a body at.
    EXPECT_EQ(parseContentRange("bytes */1000"), std::nullopt);
    EXPECT_EQ(parseContentRange("bytes 50-10/1000"), std::nullopt);
    // The last byte must lie below the total: byte 99 cannot exist in a file of 50.
    EXPECT_EQ(parseContentRange("bytes 0-99/50"), std::nullopt);
}

TEST(UpstreamPolicy, OnlyTwoHundredsAreBodiesAndOnlyTransientFailuresRetry)
{
    // Redirects and 304 are in this list too: their bodies, if there are any, are not media and
    // must not be stored as such.
    for (const int status : {400, 419, 420, 425, 427, 431, 451, 501, 508, 509, 304, 302})
        EXPECT_FALSE(isSuccessStatus(status)) << status;
    for (const int status : {200, 206})
        EXPECT_TRUE(isSuccessStatus(status));
    for (const int status : {408, 429, 500, 502, 503, 504})
        EXPECT_TRUE(isRetryableStatus(status)) << status;
    // 416 is final as well, since repeating the same range would meet the same answer.
    for (const int status : {400, 401, 403, 404, 410, 416})
        EXPECT_FALSE(isRetryableStatus(status)) << status;
    // 401, 403 and 410 are not retried as they are, as the list above shows, but they do call for
    // an origin refresh. 404 calls for neither.
    for (const int status : {401, 403, 410})
        EXPECT_TRUE(needsOriginRefresh(status));
    EXPECT_FALSE(needsOriginRefresh(404));
}

// The wait is 300 ms doubled for each retry, times a jitter factor held between 0.5 and 1.5. The
// first retry therefore waits 150 to 450 ms and the third 600 to 1800 ms.
TEST(UpstreamPolicy, BackoffDoublesWithinHalfToOneAndAHalf)
{
    const int bases[] = {300, 600, 1200};
    for (int retry = 0; retry < 3; ++retry) {
        EXPECT_EQ(backoffMs(retry, 1.0), bases[retry]);
        EXPECT_GE(backoffMs(retry, 0.5), bases[retry] / 2);
        EXPECT_LE(backoffMs(retry, 1.4999), bases[retry] * 3 / 2);
        // Unclamped, a factor of 7 would make the first wait 2100 ms instead of 450.
        EXPECT_EQ(backoffMs(retry, 7.0), bases[retry] * 3 / 2);  // a bad jitter source is clamped
    }
}

// The path comes from the first address; scheme, host and port come from the second. In the query
// a stays, b takes the second address's value, and c is added. The second address's own path,
// /x.m3u8, is not used.
TEST(OriginAddress, RebaseMergesQueryAndTakesTheOriginsHost)
{
    const QUrl rebased = rebaseOnto(QUrl(QStringLiteral("http://old:1/seg/a.ts?a=1&b=2")),
                                    QUrl(QStringLiteral("https://new:2/x.m3u8?b=3&c=4")));
    EXPECT_EQ(rebased.toString(), QStringLiteral("https://new:2/seg/a.ts?a=1&b=3&c=4"));
}

TEST(OriginAddress, SameOriginNeedsSchemeHostAndPort)
{
    const QUrl origin(QStringLiteral("http://127.0.0.1/movie/u/p/1.mp4"));
    // Port 80 is the default for http, so writing it out does not make another origin. The paths
    // differ and do not matter.
    EXPECT_TRUE(isSameOrigin(origin, QUrl(QStringLiteral("http://127.0.0.1:80/other"))));
    EXPECT_FALSE(isSameOrigin(origin, QUrl(QStringLiteral("http://127.0.0.2/movie/u/p/1.mp4"))));
    EXPECT_FALSE(isSameOrigin(origin, QUrl(QStringLiteral("https://127.0.0.1/movie/u/p/1.mp4"))));
    EXPECT_FALSE(isSameOrigin(origin, QUrl(QStringLiteral("http://127.0.0.1:8080/movie"))));
}

// User name, password, path and query can all carry credentials, so only scheme, host and port
// remain. The ellipsis shows that something was cut.
TEST(OriginAddress, RedactedFormKeepsNoUserPathOrQuery)
{
    const QString shown =
        redactedAddress(QUrl(QStringLiteral("http://joe:pw@h.example:8080/movie/joe/secret/1.mp4?token=abc")));
    EXPECT_EQ(shown, QStringLiteral("http://h.example:8080/…"));
}

// An id is 32 lowercase hex digits, 4 bits each. It becomes part of request paths, so the form
// check has to refuse separators, dots and percent escapes.
TEST(MediaIds, OneHundredTwentyEightRandomBitsInHex)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = newMediaId();
        EXPECT_TRUE(isMediaIdForm(id)) << id.toStdString();
        seen.insert(id);
    }
    // The set drops duplicates, so a size of 200 means that no id came twice.
    EXPECT_EQ(seen.size(), 200);
    // The fourth text has the right length and fails only by its capital F.
    for (const char* bad :
         {"", "..", "%2e%2e%2f", "0123456789abcdef0123456789abcdeF", "0123456789abcdef/123456789abcdef0"})
        EXPECT_FALSE(isMediaIdForm(QString::fromUtf8(bad))) << bad;
}

struct NotFoundCase {
    const char* name;
    const char* path;
    const char* text;
};

class NotFoundTable : public testing::TestWithParam<NotFoundCase> {};

TEST_P(NotFoundTable, EachRouteHasItsText)
{
    EXPECT_EQ(notFoundTextFor(QString::fromUtf8(GetParam().path)), QString::fromUtf8(GetParam().text));
}

// A route matches with its closing slash: /hls alone is unknown, while /seg/ with nothing after it
// already counts as a segment path. The slash also keeps /mp4hls/ from being taken for /mp4/.
INSTANTIATE_TEST_SUITE_P(
    Paths, NotFoundTable,
    testing::Values(NotFoundCase{"Root", "/", "Unknown path"}, NotFoundCase{"HlsWithoutSlash", "/hls", "Unknown path"},
                    NotFoundCase{"Hls", "/hls/x/master.m3u8", "No HLS ctx"},
                    NotFoundCase{"Segment", "/seg/", "No HLS ctx"}, NotFoundCase{"Key", "/key/x", "No HLS ctx"},
                    NotFoundCase{"Subtitle", "/sub/x", "No ctx"}, NotFoundCase{"Mp4", "/mp4/x/video.mp4", "No MP4 ctx"},
                    NotFoundCase{"Mp4Hls", "/mp4hls/x/index.m3u8", "No MP4 ctx for HLS view"},
                    NotFoundCase{"Thumbnail", "/thumbnail/x", "No ctx for thumbnail"}),
    test::CaseName());

// 0 means the request may go on; otherwise the value is the HTTP status to answer with. A wrong
// method gives 405. A host that is missing, has another name or carries another port gives 403.
TEST(RequestChecks, OnlyGetAndHeadAndOnlyTheProxysHost)
{
    EXPECT_EQ(refusalStatusFor(QStringLiteral("GET"), QStringLiteral("127.0.0.1:5000"), 5000), 0);
    EXPECT_EQ(refusalStatusFor(QStringLiteral("HEAD"), QStringLiteral("127.0.0.1:5000"), 5000), 0);
    EXPECT_EQ(refusalStatusFor(QStringLiteral("POST"), QStringLiteral("127.0.0.1:5000"), 5000), 405);
    EXPECT_EQ(refusalStatusFor(QStringLiteral("DELETE"), QStringLiteral("127.0.0.1:5000"), 5000), 405);
    EXPECT_EQ(refusalStatusFor(QStringLiteral("GET"), QStringLiteral("evil.example:5000"), 5000), 403);
    EXPECT_EQ(refusalStatusFor(QStringLiteral("GET"), QStringLiteral("127.0.0.1:5001"), 5000), 403);
    EXPECT_EQ(refusalStatusFor(QStringLiteral("GET"), QString(), 5000), 403);
}

// A limit of 0 would never start anything, so it is raised to 1. A task starts inside run() when a
// slot is free; otherwise it waits in line and starts when a slot is released.
TEST(ConcurrencyLimiter, ZeroActsAsOneAndWaitersStartInOrder)
{
    ConcurrencyLimiter pool(0);
    EXPECT_EQ(pool.size(), 1);
    std::vector<int> started;
    std::vector<ConcurrencyLimiter::Release> releases;
    for (int i = 0; i < 3; ++i) {
        // i is captured by value because tasks 1 and 2 run only after the loop has ended.
        pool.run([&, i](ConcurrencyLimiter::Release release) {
            started.push_back(i);
            // Keeping the release object holds the slot beyond the end of the callback, as a
            // download still under way would.
            releases.push_back(std::move(release));
        });
    }
    EXPECT_EQ(started, std::vector<int>{0});
    releases[0]();
    releases[0]();  // a second release of one slot frees nothing more
    EXPECT_EQ(started, (std::vector<int>{0, 1}));
    releases[1]();
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
    // Task 2 has not released its slot, so one is still in use.
    EXPECT_EQ(pool.running(), 1);
}

TEST(RelevanceWindow, ThreeReadersKeepFetchesNearTheSlowest)
{
    // Bytes per second: at 512 KiB/s, 200 MiB is 400 seconds of playing and 100 MiB is 200.
    const qint64 rate = 524288;
    // The offset is 200 MiB ahead of the slowest reader, at 0, and no reader is at it. With only
    // two readers, in the next check, the same distance is still accepted.
    EXPECT_FALSE(isWithinRelevanceWindow(200 * MiB, {0, 50 * MiB, 300 * MiB}, rate));
    EXPECT_TRUE(isWithinRelevanceWindow(200 * MiB, {0, 50 * MiB}, rate));
    EXPECT_TRUE(isWithinRelevanceWindow(100 * MiB, {0, 50 * MiB, 300 * MiB}, rate));
    EXPECT_TRUE(isWithinRelevanceWindow(300 * MiB, {0, 50 * MiB, 300 * MiB}, rate));  // holds a reader
}

}  // namespace
}  // namespace korvid::vod_proxy
