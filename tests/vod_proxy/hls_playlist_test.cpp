#include "app/vod_proxy/hls_playlist.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::vod_proxy {
namespace {

const QString kBase = QStringLiteral("http://127.0.0.1:9");
const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QUrl kPlaylist(QStringLiteral("http://o.example/a/index.m3u8?t=1"));

QString encoded(const char* address)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(address)));
}

QString segmentAddress(const char* address)
{
    return kBase + QStringLiteral("/seg/") + kId + u'/' + segmentNameFor(QString::fromUtf8(address));
}

QString playlistAddress(const char* address)
{
    return kBase + QStringLiteral("/hls/") + kId + QStringLiteral("/variant.m3u8?u=") + encoded(address);
}

struct RewriteCase {
    const char* name;
    const char* line;
    QString expected;
    std::vector<HlsResource> served;
};

class RewriteTable : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTable, EveryAddressThePlayerFollowsPointsAtTheProxy)
{
    const RewrittenPlaylist out = rewritePlaylist(QString::fromUtf8(GetParam().line), kPlaylist, kBase, kId);
    EXPECT_EQ(out.text, GetParam().expected);
    std::vector<HlsResource> kinds;
    for (const auto& served : out.served)
        kinds.push_back(served.kind);
    EXPECT_EQ(kinds, GetParam().served);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RewriteTable,
    testing::Values(
        RewriteCase{"AesKeyRelativeUriKeepsItsOtherAttributes",
                    "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x1F",
                    QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"") + kBase + QStringLiteral("/key/") + kId +
                        QStringLiteral("?k=1&u=") + encoded("http://o.example/a/k.bin") + QStringLiteral("\",IV=0x1F"),
                    {HlsResource::key}},
        RewriteCase{"KeyWithoutUriStays", "#EXT-X-KEY:METHOD=NONE", QStringLiteral("#EXT-X-KEY:METHOD=NONE"), {}},
        RewriteCase{
            "RelativeSegment", "seg/1.ts", segmentAddress("http://o.example/a/seg/1.ts"), {HlsResource::segment}},
        RewriteCase{"AbsoluteSegmentElsewhere",
                    "https://cdn.example/x/2.m4s?tok=9",
                    segmentAddress("https://cdn.example/x/2.m4s?tok=9"),
                    {HlsResource::segment}},
        RewriteCase{"NestedPlaylist",
                    "low/index.m3u8",
                    playlistAddress("http://o.example/a/low/index.m3u8"),
                    {HlsResource::playlist}},
        RewriteCase{"UnknownExtensionStays", "thumbs/1.jpg", QStringLiteral("thumbs/1.jpg"), {}},
        RewriteCase{"InitialisationSection",
                    "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"",
                    QStringLiteral("#EXT-X-MAP:URI=\"") + segmentAddress("http://o.example/a/init.mp4") +
                        QStringLiteral("\",BYTERANGE=\"720@0\""),
                    {HlsResource::segment}},
        RewriteCase{"AudioRendition",
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"audio/en.m3u8\"",
                    QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"") +
                        playlistAddress("http://o.example/a/audio/en.m3u8") + u'"',
                    {HlsResource::playlist}},
        RewriteCase{"SubtitleRendition",
                    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",URI=\"subs/en.m3u8\"",
                    QStringLiteral("#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",URI=\"") + kBase +
                        QStringLiteral("/sub/") + kId + QStringLiteral("?s=1&u=") +
                        encoded("http://o.example/a/subs/en.m3u8") + u'"',
                    {HlsResource::subtitle}},
        RewriteCase{"QuotedUriWithACommaIsOneValue",
                    "#EXT-X-MAP:URI=\"i,1.mp4\"",
                    QStringLiteral("#EXT-X-MAP:URI=\"") + segmentAddress("http://o.example/a/i,1.mp4") + u'"',
                    {HlsResource::segment}},
        RewriteCase{"KeyOfAnotherSchemeStays",
                    "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key\"",
                    QStringLiteral("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key\""),
                    {}},
        RewriteCase{"OtherTagsStay", "#EXT-X-TARGETDURATION:6", QStringLiteral("#EXT-X-TARGETDURATION:6"), {}}),
    test::CaseName());

TEST(HlsPlaylist, SegmentsCarryTheirDurationsAndTheLastOneSetsTheBuffer)
{
    const RewrittenPlaylist out = rewritePlaylist(
        QStringLiteral("#EXTM3U\n#EXT-X-MAP:URI=\"i.mp4\"\n#EXTINF:10.0,\n0.ts\n#EXTINF:4.0,\n1.ts\n#EXT-X-ENDLIST\n"),
        kPlaylist, kBase, kId);
    ASSERT_EQ(out.segments.size(), 3U);
    EXPECT_EQ(out.segments[0].seconds, 0.0) << "an initialisation section takes no time";
    EXPECT_EQ(out.segments[1].seconds, 10.0);
    EXPECT_EQ(out.segments[2].seconds, 4.0);
    EXPECT_EQ(out.lastSegmentSeconds, 4.0);
    EXPECT_EQ(initialPrefetchCount(out.lastSegmentSeconds), 23) << "90 / 4 = 22.5 rounds up";
    EXPECT_FALSE(out.text.endsWith(u'\n'));

    const RewrittenPlaylist plain = rewritePlaylist(QStringLiteral("#EXTM3U\n0.ts\n1.ts"), kPlaylist, kBase, kId);
    EXPECT_EQ(plain.lastSegmentSeconds, 6.0);
    EXPECT_EQ(initialPrefetchCount(plain.lastSegmentSeconds), 15);
}

TEST(HlsPlaylist, PrefetchAndReadAheadCountsCoverNinetySeconds)
{
    for (const auto& [seconds, initial, ahead] : std::vector<std::tuple<double, int, int>>{
             {6, 15, 15}, {10, 9, 9}, {2, 30, 45}, {0, 15, 15}, {100, 4, 1}, {0.5, 30, 120}}) {
        EXPECT_EQ(initialPrefetchCount(seconds), initial) << seconds;
        EXPECT_EQ(readAheadCount(seconds), ahead) << seconds;
    }
}

TEST(HlsPlaylist, TheHighestBandwidthWinsAndTheLastOfEqualOnes)
{
    const QString master = QStringLiteral(
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow.m3u8\n"
        "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=9000000,BANDWIDTH=2500000\n# a comment between\nhi1.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280x720\nhttp://other.example/hi2.m3u8\n"
        "#EXT-X-STREAM-INF:RESOLUTION=1x1\nnone.m3u8\n");
    const std::vector<HlsVariant> variants = parseMasterVariants(master, kPlaylist);
    ASSERT_EQ(variants.size(), 4U);
    EXPECT_EQ(variants[1].address, QUrl(QStringLiteral("http://o.example/a/hi1.m3u8")));
    EXPECT_EQ(variants[1].bandwidth, 2500000) << "AVERAGE-BANDWIDTH is another attribute";
    EXPECT_EQ(variants[3].bandwidth, 0);
    EXPECT_EQ(highestBandwidthVariant(variants), QUrl(QStringLiteral("http://other.example/hi2.m3u8")));
    EXPECT_FALSE(highestBandwidthVariant({}));

    const QString kept = keepOnlyVariant(master, kPlaylist, QUrl(QStringLiteral("http://o.example/a/hi1.m3u8")));
    EXPECT_EQ(parseMasterVariants(kept, kPlaylist).size(), 1U);
    EXPECT_TRUE(kept.contains(u"hi1.m3u8"));
    EXPECT_FALSE(kept.contains(u"low.m3u8"));
}

TEST(HlsPlaylist, AResumePositionFindsTheSegmentThatHoldsIt)
{
    std::vector<HlsSegment> segments(400, HlsSegment{QString(), 10.0});
    EXPECT_EQ(segmentIndexAt(segments, 0), 0U);
    EXPECT_EQ(segmentIndexAt(segments, 9'999), 0U);
    EXPECT_EQ(segmentIndexAt(segments, 10'000), 1U);
    EXPECT_EQ(segmentIndexAt(segments, 40 * 60 * 1000), 240U);
    EXPECT_EQ(segmentIndexAt(segments, 99'000'000), 399U);
    EXPECT_EQ(segmentIndexAt({}, 5'000), 0U);
}

TEST(HlsPlaylist, SegmentNamesAreFixedLengthHashesThatHoldNoAddress)
{
    const QString name = segmentNameFor(QStringLiteral("http://o.example/a/1.ts?token=secret"));
    EXPECT_TRUE(isSegmentNameForm(name));
    EXPECT_FALSE(name.contains(u"secret"));
    EXPECT_EQ(name, segmentNameFor(QStringLiteral("http://o.example/a/1.ts?token=secret")));
    for (const char* bad :
         {"..", "%2e%2e%2f", "a/b", "", "ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789"})
        EXPECT_FALSE(isSegmentNameForm(QString::fromUtf8(bad))) << bad;
}

}  // namespace
}  // namespace korvid::vod_proxy
