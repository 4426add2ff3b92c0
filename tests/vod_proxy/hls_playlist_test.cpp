/*
 * Drives the playlist functions directly on text built in the tests, with no server and no file.
 * Single lines and whole playlists go through rewritePlaylist, whose result is checked as text, as
 * the list of addresses it served and as segment durations. Masters pass through three steps in
 * order: parseMasterVariants, highestBandwidthVariant, keepOnlyVariant, and then the first again
 * on the result. The remaining tests check the counts derived from a segment's length, the search
 * for a resume position and the form of local names. Expected local addresses are put together by
 * small helpers that share one base, one media id and localNameFor with the calls under test.
 */
#include "app/vod_proxy/hls_playlist.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::vod_proxy {
namespace {

// Only a prefix for the rewritten addresses: the tests here open no connection to it.
const QString kBase = QStringLiteral("http://127.0.0.1:9");
const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QUrl kPlaylist(QStringLiteral("http://o.example/a/index.m3u8?t=1"));

QString nameOf(const QString& address)
{
    return localNameFor(address);
}

// Segments carry their name as the last part of the path, while playlists, keys and subtitles
// carry it in the u parameter.
QString segmentAddress(const QString& address)
{
    return kBase + QStringLiteral("/seg/") + kId + u'/' + nameOf(address);
}

QString playlistAddress(const QString& address)
{
    return kBase + QStringLiteral("/hls/") + kId + QStringLiteral("/variant.m3u8?u=") + nameOf(address);
}

// The order of k and u matters here, because the expected text is compared as a whole string.
QString keyAddress(const QString& address)
{
    return kBase + QStringLiteral("/key/") + kId + QStringLiteral("?k=1&u=") + nameOf(address);
}

// A key address of 10 KB, made of escaped slashes: escaping it again for a local address would triple it.
const QString kLongKey = QStringLiteral("http://o.example/a/k") + QStringLiteral("%2F").repeated(3400) + u'x';

struct RewriteCase {
    const char* name;
    // One playlist line without its line break, so a case shows what happens to that line alone.
    QString line;
    QString expected;
    // One entry for each address replaced in the line, in the order they stand there; empty when
    // the line must come out unchanged.
    std::vector<HlsResource> served;
};

class RewriteTable : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTable, EveryAddressThePlayerFollowsPointsAtTheProxy)
{
    // The line is passed without an #EXTM3U header or neighbours, so the rewrite has to judge it
    // by its own content.
    const RewrittenPlaylist out = rewritePlaylist(GetParam().line, kPlaylist, kBase, kId);
    EXPECT_EQ(out.text, GetParam().expected);
    std::vector<HlsResource> kinds;
    for (const auto& served : out.served)
        kinds.push_back(served.kind);
    EXPECT_EQ(kinds, GetParam().served);
    // Searching on from at + 1 finds a second address in the same line, as in RepeatedUri. An
    // address ends at the closing quote, or at the end of the text when it stands bare, as a
    // segment does; no line break has to be looked for, because each case is one line.
    for (qsizetype at = out.text.indexOf(kBase); at >= 0; at = out.text.indexOf(kBase, at + 1)) {
        const qsizetype end = out.text.indexOf(u'"', at);
        EXPECT_LT((end < 0 ? out.text.size() : end) - at, 200) << "a local address stays short";
    }
}

// What the relative "k.bin" of several cases resolves to against kPlaylist.
const QString kKey = QStringLiteral("http://o.example/a/k.bin");

// Several cases set a trap inside quotes: in NAME="x,URI=y" the comma and the URI= belong to the
// name, so splitting at every comma would rewrite the wrong text or lose the real URI. Others fix
// what must stay untouched: a .jpg address, a key without a URI and a key whose scheme is skd.
// RepeatedUri asks for both addresses to be rewritten, as leaving the second would send a player
// that reads that one to the origin.
INSTANTIATE_TEST_SUITE_P(
    Lines, RewriteTable,
    testing::Values(
        RewriteCase{
            "AesKeyRelativeUriKeepsItsOtherAttributes",
            QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x1F"),
            QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"") + keyAddress(kKey) + QStringLiteral("\",IV=0x1F"),
            {HlsResource::key}},
        RewriteCase{"KeyOfTenKilobytes",
                    QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"") + kLongKey + u'"',
                    QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"") + keyAddress(kLongKey) + u'"',
                    {HlsResource::key}},
        RewriteCase{"KeyFormatHoldingAUri",
                    QStringLiteral("#EXT-X-KEY:METHOD=AES-128,KEYFORMAT=\"x,URI=y\",URI=\"k.bin\""),
                    QStringLiteral("#EXT-X-KEY:METHOD=AES-128,KEYFORMAT=\"x,URI=y\",URI=\"") + keyAddress(kKey) + u'"',
                    {HlsResource::key}},
        RewriteCase{"KeyWithoutUriStays",
                    QStringLiteral("#EXT-X-KEY:METHOD=NONE"),
                    QStringLiteral("#EXT-X-KEY:METHOD=NONE"),
                    {}},
        RewriteCase{"RelativeSegment",
                    QStringLiteral("seg/1.ts"),
                    segmentAddress(QStringLiteral("http://o.example/a/seg/1.ts")),
                    {HlsResource::segment}},
        RewriteCase{"AbsoluteSegmentElsewhere",
                    QStringLiteral("https://cdn.example/x/2.m4s?tok=9"),
                    segmentAddress(QStringLiteral("https://cdn.example/x/2.m4s?tok=9")),
                    {HlsResource::segment}},
        RewriteCase{"NestedPlaylist",
                    QStringLiteral("low/index.m3u8"),
                    playlistAddress(QStringLiteral("http://o.example/a/low/index.m3u8")),
                    {HlsResource::playlist}},
        RewriteCase{"UnknownExtensionStays", QStringLiteral("thumbs/1.jpg"), QStringLiteral("thumbs/1.jpg"), {}},
        RewriteCase{"InitialisationSection",
                    QStringLiteral("#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\""),
                    QStringLiteral("#EXT-X-MAP:URI=\"") +
                        segmentAddress(QStringLiteral("http://o.example/a/init.mp4")) +
                        QStringLiteral("\",BYTERANGE=\"720@0\""),
                    {HlsResource::segment}},
        RewriteCase{"AudioRendition",
                    QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"audio/en.m3u8\""),
                    QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"") +
                        playlistAddress(QStringLiteral("http://o.example/a/audio/en.m3u8")) + u'"',
                    {HlsResource::playlist}},
        RewriteCase{"QuotedNameHoldingAUri",
                    QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x,URI=y\",URI=\"en.m3u8\""),
                    QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x,URI=y\",URI=\"") +
                        playlistAddress(QStringLiteral("http://o.example/a/en.m3u8")) + u'"',
                    {HlsResource::playlist}},
        RewriteCase{"SubtitleRendition",
                    QStringLiteral("#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",URI=\"subs/en.m3u8\""),
                    QStringLiteral("#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",URI=\"") + kBase +
                        QStringLiteral("/sub/") + kId + QStringLiteral("?s=1&u=") +
                        nameOf(QStringLiteral("http://o.example/a/subs/en.m3u8")) + u'"',
                    {HlsResource::subtitle}},
        RewriteCase{"QuotedNameHoldingASubtitleType",
                    QStringLiteral("#EXT-X-MEDIA:NAME=\"x,TYPE=SUBTITLES\",TYPE=AUDIO,URI=\"en.m3u8\""),
                    QStringLiteral("#EXT-X-MEDIA:NAME=\"x,TYPE=SUBTITLES\",TYPE=AUDIO,URI=\"") +
                        playlistAddress(QStringLiteral("http://o.example/a/en.m3u8")) + u'"',
                    {HlsResource::playlist}},
        RewriteCase{
            "QuotedUriWithACommaIsOneValue",
            QStringLiteral("#EXT-X-MAP:URI=\"i,1.mp4\""),
            QStringLiteral("#EXT-X-MAP:URI=\"") + segmentAddress(QStringLiteral("http://o.example/a/i,1.mp4")) + u'"',
            {HlsResource::segment}},
        RewriteCase{"RepeatedUri",
                    QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",URI=\"k2.bin\""),
                    QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"") + keyAddress(kKey) +
                        QStringLiteral("\",URI=\"") + keyAddress(QStringLiteral("http://o.example/a/k2.bin")) + u'"',
                    {HlsResource::key, HlsResource::key}},
        RewriteCase{"KeyOfAnotherSchemeStays",
                    QStringLiteral("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key\""),
                    QStringLiteral("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key\""),
                    {}},
        RewriteCase{
            "OtherTagsStay", QStringLiteral("#EXT-X-TARGETDURATION:6"), QStringLiteral("#EXT-X-TARGETDURATION:6"), {}}),
    test::CaseName());

// An #EXTINF length belongs to the address line after it, and the initialisation section is listed
// among the segments as well, in playlist order, so indexes into out.segments count it.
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
    // The input ends with a line break and the output does not, so code that cuts addresses out of
    // a served playlist must also accept the end of the text as an address's end.
    EXPECT_FALSE(out.text.endsWith(u'\n'));

    // Without #EXTINF lines the last length falls back to 6 seconds, which gives 90 / 6 = 15
    // segments.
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

// The second and third variants tie at 2500000 and the later one is chosen. Taking
// AVERAGE-BANDWIDTH for BANDWIDTH would give the second 9000000 and make it win. A variant without
// a bandwidth is still listed, with 0, and an empty list gives no choice.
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
}

struct MasterCase {
    const char* name;
    QString master;
    // Absolute, although the master mostly lists relative addresses: the choice is made after
    // resolving them against kPlaylist.
    QString chosen;
    QString kept;  // the master down to the chosen variant
};

class MasterTable : public testing::TestWithParam<MasterCase> {};

// The kept text is parsed once more because the exact text alone does not show that a reader finds
// just one variant in it, still resolving to the chosen address.
TEST_P(MasterTable, TheChosenVariantIsTheOneLeft)
{
    const std::optional<QUrl> chosen = highestBandwidthVariant(parseMasterVariants(GetParam().master, kPlaylist));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, QUrl(GetParam().chosen));
    const QString kept = keepOnlyVariant(GetParam().master, kPlaylist, *chosen);
    EXPECT_EQ(kept, GetParam().kept);
    const std::vector<HlsVariant> left = parseMasterVariants(kept, kPlaylist);
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left.front().address, *chosen);
}

// In ATagWithoutAnAddressLine the first tag is followed by another tag, so it has no address; the
// second tag takes h and the third takes d. Both variants have bandwidth 0, so d wins as the last.
// The first two tags and h go, while e stays because no tag claims it. In OneAddressListedTwice
// both entries match the chosen address, yet one must remain, so matching by address alone is not
// enough. In QuotedNameHoldingABandwidth reading the quoted 999999999 would choose low instead of
// high.
INSTANTIATE_TEST_SUITE_P(
    Masters, MasterTable,
    testing::Values(
        MasterCase{"CommentsBetweenStay",
                   QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow.m3u8\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=2500000\n# a comment between\nhi.m3u8\n"),
                   QStringLiteral("http://o.example/a/hi.m3u8"),
                   QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=2500000\n# a comment between\nhi.m3u8\n")},
        MasterCase{
            "QuotedNameHoldingABandwidth",
            QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:NAME=\"x,BANDWIDTH=999999999,y\",BANDWIDTH=100\nlow.m3u8\n"
                           "#EXT-X-STREAM-INF:BANDWIDTH=200\nhigh.m3u8"),
            QStringLiteral("http://o.example/a/high.m3u8"),
            QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=200\nhigh.m3u8")},
        MasterCase{"ATagWithoutAnAddressLine",
                   QStringLiteral("#EXT-X-STREAM-INF:\n#EXT-X-STREAM-INF:\nh\ne\n#EXT-X-STREAM-INF:\nd"),
                   QStringLiteral("http://o.example/a/d"), QStringLiteral("e\n#EXT-X-STREAM-INF:\nd")},
        MasterCase{"OneAddressListedTwice",
                   QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=5\nv.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=5\nv.m3u8"),
                   QStringLiteral("http://o.example/a/v.m3u8"),
                   QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=5\nv.m3u8")}),
    test::CaseName());

// Positions are in milliseconds and lengths in seconds. With 10 s segments, 9999 ms is still in
// segment 0 and 10000 ms already in segment 1, so a boundary belongs to the later segment; 40
// minutes are 2400 s, hence index 240. A position past the 4000 s of the list gives the last
// index, 399. An empty list gives 0, which is no valid index there, so a caller must check the
// size first.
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

// The same address must give the same name each time, since the name is the only link between a
// local address and the origin address behind it.
TEST(HlsPlaylist, LocalNamesAreFixedLengthHashesThatHoldNoAddress)
{
    const QString local = localNameFor(QStringLiteral("http://o.example/a/1.ts?token=secret"));
    EXPECT_TRUE(isLocalNameForm(local));
    EXPECT_FALSE(local.contains(u"secret"));
    EXPECT_EQ(local, localNameFor(QStringLiteral("http://o.example/a/1.ts?token=secret")));
    // These must be refused: dots, escapes, a slash, the empty string, and 64 hex digits of which
    // six are capitals. The last shows that the right characters in the wrong case do not pass
    // either.
    for (const char* bad :
         {"..", "%2e%2e%2f", "a/b", "", "ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789"})
        EXPECT_FALSE(isLocalNameForm(QString::fromUtf8(bad))) << bad;
}

}  // namespace
}  // namespace korvid::vod_proxy
