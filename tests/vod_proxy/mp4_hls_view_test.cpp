// The HLS view of an MP4 media: the playlist it computes and the paths it understands (no server), then served
// through the proxy from the chunk cache, with the proxy's statuses for what it cannot serve.
#include "app/vod_proxy/mp4_hls_view.h"
#include "tests/vod_proxy/proxy_fixture.h"

namespace korvid::vod_proxy::test {
namespace {

// At 524,288 bytes a second, 8 s make a segment of 4,194,304 bytes. Two of them cover 8,388,608 of
// the 10,000,000 bytes, and the 1,611,392 left last 1,611,392 / 524,288 = 3.073 s.
TEST(Mp4HlsPlaylist, ATenMillionByteFileIsTwoEightSecondSegmentsAndTheRest)
{
    EXPECT_EQ(mp4HlsPlaylist(QStringLiteral("id"), 10'000'000, 524'288),
              QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:8\n#EXT-X-MEDIA-SEQUENCE:0\n"
                         "#EXT-X-PLAYLIST-TYPE:VOD\n"
                         "#EXTINF:8.000,\n/mp4hls/id/seg/0\n"
                         "#EXTINF:8.000,\n/mp4hls/id/seg/1\n"
                         "#EXTINF:3.073,\n/mp4hls/id/seg/2\n"
                         "#EXT-X-ENDLIST\n"));
}

TEST(Mp4HlsPlaylist, AnUnknownLengthListsSixtyFourSegmentsWithoutAnEnd)
{
    const QByteArray text = mp4HlsPlaylist(QStringLiteral("id"), std::nullopt, 524'288);
    // Indexes start at 0, so 64 entries end with segment 63. Leaving out the end tag and the VOD
    // type tells an HLS player that the list may still change, so it loads the playlist again and
    // can pick up the real length.
    EXPECT_EQ(text.count("#EXTINF:8.000,\n"), 64);
    EXPECT_TRUE(text.contains("/mp4hls/id/seg/63\n"));
    EXPECT_FALSE(text.contains("ENDLIST"));
    EXPECT_FALSE(text.contains("PLAYLIST-TYPE"));
    // Without a rate the segments still hold 4 MiB and last 8 s.
    EXPECT_EQ(mp4HlsSegmentBytes(0), 4 * MiB);
    // The newline in the expected text keeps a longer number such as 80 from passing as 8.
    EXPECT_TRUE(mp4HlsPlaylist(QStringLiteral("id"), 4 * MiB, 0).contains("#EXT-X-TARGETDURATION:8\n#"));
}

// One row of the path table: rest is what follows the media id in the request path, and kind is
// how the parser must class it.
struct PathCase {
    const char* name;
    const char* rest;
    Mp4HlsRequest::Kind kind;
    // Compared only when the parser reports a segment; in the other rows the 0 is a filler.
    qint64 index;
};

class Mp4HlsPathTable : public testing::TestWithParam<PathCase> {};

TEST_P(Mp4HlsPathTable, PlaylistSegmentOrWhatIsWrong)
{
    const Mp4HlsRequest asked = parseMp4HlsPath(QString::fromUtf8(GetParam().rest));
    EXPECT_EQ(asked.kind, GetParam().kind);
    if (asked.kind == Mp4HlsRequest::Kind::segment) {
        EXPECT_EQ(asked.index, GetParam().index);
    }
}

using Kind = Mp4HlsRequest::Kind;
// The slash after "seg" decides which error is due: "/seg/" is a segment path with a bad number,
// while "/seg" is no known path at all. The huge number has twenty digits and does not fit a
// qint64, whose largest value has nineteen, so it must be refused and not wrapped into some other
// index.
INSTANTIATE_TEST_SUITE_P(Paths, Mp4HlsPathTable,
                         testing::Values(PathCase{"Playlist", "/index.m3u8", Kind::playlist, 0},
                                         PathCase{"Segment", "/seg/3", Kind::segment, 3},
                                         PathCase{"Negative", "/seg/-1", Kind::invalidIndex, 0},
                                         PathCase{"NotANumber", "/seg/x", Kind::invalidIndex, 0},
                                         PathCase{"EmptyNumber", "/seg/", Kind::invalidIndex, 0},
                                         PathCase{"HugeNumber", "/seg/99999999999999999999", Kind::invalidIndex, 0},
                                         PathCase{"SegWithoutNumber", "/seg", Kind::unknown, 0},
                                         PathCase{"Nothing", "", Kind::unknown, 0},
                                         PathCase{"Other", "/video.mp4", Kind::unknown, 0}),
                         korvid::test::CaseName());

// Adds the view's address to the proxy fixture: the media id from prepare sits between the fixed
// prefix and the rest that parseMp4HlsPath is tested on above.
class Mp4HlsServing : public ProxyFixture {
protected:
    static std::string viewPath(const MediaDescriptor& media, const std::string& rest)
    {
        return "/mp4hls/" + media.mediaId.toStdString() + rest;
    }
};

TEST_F(Mp4HlsServing, SegmentsAreTheFilesSlicesFromTheCache)
{
    const qint64 size = 10'000'000;
    startOrigin(size);
    startManager();
    const auto media = prepare(origin->url("/view.mp4"));
    ASSERT_TRUE(media);

    // Nothing is known of the file yet: the first playlist is open-ended and sends for the file's end.
    const Reply first = request(viewPath(*media, "/index.m3u8"));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.header("Content-Type"), "application/vnd.apple.mpegurl");
    EXPECT_EQ(QByteArray::fromStdString(first.body).count("#EXTINF"), 64);
    // The length arrives in the background, and a playlist asked for too early would still be the
    // open one with 64 entries. The snapshot may be missing at first, so both it and its total are
    // checked.
    ASSERT_TRUE(korvid::test::waitUntil([&] {
        const auto snapshot = manager->cacheSnapshotFor(media->mediaId);
        return snapshot && snapshot->totalBytes == size;
    }));
    // The served text must equal the computed one byte for byte, with the rate taken from a
    // default ProxyConfig.
    const Reply known = request(viewPath(*media, "/index.m3u8"));
    EXPECT_EQ(QByteArray::fromStdString(known.body),
              mp4HlsPlaylist(media->mediaId, size, ProxyConfig().assumedBytesPerSecond));

    // The Range header has no effect here: the reply is a 200 with the whole 4 MiB segment, not a
    // 206 with the 101 bytes asked for.
    const Reply second = request(viewPath(*media, "/seg/1"), {{"Range", "bytes=100-200"}});
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.header("Content-Type"), "video/mp4");
    EXPECT_TRUE(holdsFileBytes(second.body, 4 * MiB, 4 * MiB));
    // Segment 2 starts at 8,388,608 and is cut at the file's end, so it holds 1,611,392 bytes and
    // not the full 4 MiB.
    const Reply last = request(viewPath(*media, "/seg/2"));
    EXPECT_EQ(last.status, 200);
    EXPECT_TRUE(holdsFileBytes(last.body, 8 * MiB, size - 8 * MiB));

    // Served once, a segment is in the cache: it comes again without the origin.
    origin->stop();
    EXPECT_TRUE(holdsFileBytes(request(viewPath(*media, "/seg/1")).body, 4 * MiB, 4 * MiB));
}

struct ViewRefusalCase {
    const char* name;
    const char* rest;  // after "/mp4hls/<id>"; "guess:" before it: under a media id nobody was given
    int status;
    const char* body;
};

// The parameter comes in through WithParamInterface because ProxyFixture already brings the
// GoogleTest base class; TestWithParam would bring a second one.
class Mp4HlsRefusals : public ProxyFixture, public testing::WithParamInterface<ViewRefusalCase> {};

TEST_P(Mp4HlsRefusals, WhatTheViewCannotServeIsNotFound)
{
    startOrigin(10'000'000);
    startManager();
    const auto media = prepare(origin->url("/view.mp4"));
    ASSERT_TRUE(media);
    // This small read gets a first answer from the origin, so the file's length can be known
    // before a segment past its end is asked for.
    ASSERT_EQ(request("/mp4/" + media->mediaId.toStdString() + "/video.mp4", {{"Range", "bytes=0-99"}}).status, 206);
    std::string rest = GetParam().rest;
    std::string id = media->mediaId.toStdString();
    if (rest.starts_with("guess:")) {
        // The marker is six characters long: "guess:/seg/0" leaves "/seg/0", asked for under an id
        // of 32 letters that prepare did not hand out.
        rest = rest.substr(6);
        id = std::string(32, 'a');
    }
    const Reply reply = request("/mp4hls/" + id + rest);
    EXPECT_EQ(reply.status, GetParam().status);
    EXPECT_EQ(reply.body, GetParam().body);
}

// Segment 3 would start at 3 * 4,194,304 = 12,582,912, past the 10,000,000 bytes of the file. The
// two guessed rows use well-formed paths, so the id alone is what gets them refused.
INSTANTIATE_TEST_SUITE_P(
    Paths, Mp4HlsRefusals,
    testing::Values(ViewRefusalCase{"PastTheEnd", "/seg/3", 404, "MP4-HLS segment beyond EOF"},
                    ViewRefusalCase{"NegativeIndex", "/seg/-1", 404, "Invalid MP4-HLS segment index"},
                    ViewRefusalCase{"IndexNotANumber", "/seg/x", 404, "Invalid MP4-HLS segment index"},
                    ViewRefusalCase{"SegWithoutNumber", "/seg", 404, "Unknown MP4-HLS path"},
                    ViewRefusalCase{"GuessedId", "guess:/index.m3u8", 404, "No MP4 ctx for HLS view"},
                    ViewRefusalCase{"GuessedIdSegment", "guess:/seg/0", 404, "No MP4 ctx for HLS view"}),
    korvid::test::CaseName());

TEST_F(Mp4HlsServing, AnOriginsRefusalIsItsStatusNotAnEmptySegmentAndAnHlsMediaHasNoView)
{
    startOrigin(10'000'000);
    origin->setSwitches({.failStatus = 404});
    startManager();
    // Preparing succeeds although the origin refuses everything; the refusal shows only when a
    // segment is asked for.
    const auto gone = prepare(origin->url("/gone.mp4"));
    ASSERT_TRUE(gone);
    const Reply refused = request(viewPath(*gone, "/seg/1"));
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(refused.body, "Upstream resource not found.");

    const auto playlist = prepare(origin->url("/h/index.m3u8"));
    ASSERT_TRUE(playlist);
    // This id is a real one, but it belongs to an HLS media, and the answer is the same as for an
    // id that does not exist.
    const Reply noView = request(viewPath(*playlist, "/index.m3u8"));
    EXPECT_EQ(noView.status, 404);
    EXPECT_EQ(noView.body, "No MP4 ctx for HLS view");
}

}  // namespace
}  // namespace korvid::vod_proxy::test
