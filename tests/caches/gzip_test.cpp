/*
 * Checks gzip compression and inflation, both as whole-buffer calls and as streams fed piece by
 * piece. Four inputs, from empty to two megabytes, go through three parameterised round trips, so
 * the one-shot and streaming code must agree on the same bytes. The remaining tests cover the
 * two-byte mark, joined members, damaged or oversized data, and the fallback that hands back bytes
 * that do not inflate.
 */
#include "app/caches/gzip.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <random>

namespace korvid {
namespace {

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Random bytes
// barely compress, which keeps the compressed stream about as long as the input.
QByteArray noise(qsizetype size)
{
    std::mt19937 random(42);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = static_cast<char>(random() & 0xFF);
    return out;
}

QByteArray repetitive(qsizetype size)
{
    QByteArray out;
    // Appends whole lines past the target; left() then cuts the result to the exact size, possibly
    // inside a tag.
    while (out.size() < size)
        out += "<programme start=\"20240101\" channel=\"one\"><title>News</title></programme>\n";
    return out.left(size);
}

struct RoundTripCase {
    const char* name;
    QByteArray plain;
};

class GzipRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(GzipRoundTrip, CompressesToGzipAndBack)
{
    const QByteArray& plain = GetParam().plain;
    const auto compressed = gzipCompress(plain);
    ASSERT_TRUE(compressed);
    EXPECT_TRUE(isGzip(*compressed));
    const auto restored = gzipDecompress(*compressed);
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, plain);
}

TEST_P(GzipRoundTrip, InflaterReadsInputSplitIntoPieces)
{
    const QByteArray& plain = GetParam().plain;
    const QByteArray compressed = *gzipCompress(plain);
    // A piece of 1 or 7 bytes splits even the ten-byte gzip header, so the inflater must carry its
    // state from one feed to the next.
    for (const qsizetype piece : {qsizetype{1}, qsizetype{7}, qsizetype{4096}}) {
        GzipInflater inflater;
        QByteArray out;
        for (qsizetype at = 0; at < compressed.size(); at += piece) {
            ASSERT_TRUE(inflater.feed(QByteArrayView(compressed).sliced(at, qMin(piece, compressed.size() - at)), out));
        }
        // The feeds before the last one also succeed, so their result cannot show that the stream
        // is complete; finish() does.
        EXPECT_TRUE(inflater.finish()) << inflater.error().toStdString();
        EXPECT_EQ(out, plain) << "piece size " << piece;
        EXPECT_EQ(inflater.totalOut(), plain.size());
    }
}

TEST_P(GzipRoundTrip, DeflaterTakesTheBytesInPieces)
{
    const QByteArray& plain = GetParam().plain;
    // The last size passes the whole input in one feed. The empty input gets no feed at all, and
    // finish() alone must still produce a valid gzip stream.
    for (const qsizetype piece : {qsizetype{7}, qsizetype{65'536}, std::max<qsizetype>(plain.size(), 1)}) {
        GzipDeflater deflater(1);
        for (qsizetype at = 0; at < plain.size(); at += piece)
            ASSERT_TRUE(deflater.feed(QByteArrayView(plain).sliced(at, qMin(piece, plain.size() - at))));
        const std::optional<QByteArray> compressed = deflater.finish();
        ASSERT_TRUE(compressed);
        EXPECT_TRUE(isGzip(*compressed));
        EXPECT_EQ(gzipDecompress(*compressed).value_or(QByteArray("failed")), plain) << "piece size " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, GzipRoundTrip,
                         ::testing::Values(RoundTripCase{"Empty", QByteArray()},
                                           RoundTripCase{"ShortText", QByteArray("hello")},
                                           RoundTripCase{"Incompressible", noise(300'000)},
                                           RoundTripCase{"Repetitive", repetitive(2'000'000)}),
                         test::CaseName());

TEST(Gzip, RecognisesTheMarkByItsTwoBytesOnly)
{
    EXPECT_FALSE(isGzip(QByteArray()));
    EXPECT_FALSE(isGzip(QByteArray("\x1f", 1)));
    EXPECT_TRUE(isGzip(QByteArray("\x1f\x8b", 2)));
    EXPECT_FALSE(isGzip(QByteArray("{\"a\":1}")));
}

TEST(Gzip, ReadsConcatenatedMembersAsOneStream)
{
    const QByteArray both = *gzipCompress("first ") + *gzipCompress("second");
    EXPECT_EQ(gzipDecompress(both), QByteArray("first second"));
    GzipInflater inflater;
    QByteArray out;
    // Single bytes put the border between the two members between two calls.
    for (char byte : both)
        ASSERT_TRUE(inflater.feed(QByteArrayView(&byte, 1), out));
    EXPECT_TRUE(inflater.finish());
    EXPECT_EQ(out, QByteArray("first second"));
}

TEST(Gzip, RefusesCorruptTruncatedAndOversizedData)
{
    const QByteArray compressed = *gzipCompress(repetitive(100'000));
    QString error;
    EXPECT_FALSE(gzipDecompress(compressed.left(compressed.size() / 2), kDefaultGzipOutputCap, &error));
    EXPECT_FALSE(error.isEmpty());

    QByteArray corrupt = compressed;
    // Bytes 20 and 21 lie past the ten fixed header bytes, so the mark stays intact and the
    // refusal must come from what follows it.
    corrupt[20] = static_cast<char>(corrupt[20] ^ 0x55);
    corrupt[21] = static_cast<char>(corrupt[21] ^ 0x55);
    EXPECT_FALSE(gzipDecompress(corrupt));

    EXPECT_FALSE(gzipDecompress(QByteArray("\x1f\x8bnot really gzip")));
    EXPECT_FALSE(gzipDecompress(QByteArray("plain text")));

    // A small file that would inflate past the cap is refused instead of filling memory.
    EXPECT_FALSE(gzipDecompress(compressed, 50'000, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("exceeds")));
    GzipInflater capped(50'000);
    QByteArray out;
    EXPECT_FALSE(capped.feed(compressed, out));
    EXPECT_TRUE(capped.failed());
    EXPECT_FALSE(capped.feed(compressed, out)) << "a failed inflater stays failed";
}

TEST(Gzip, GunzipOrRawKeepsBytesThatDoNotInflate)
{
    EXPECT_EQ(gunzipOrRaw(*gzipCompress("text")), QByteArray("text"));
    EXPECT_EQ(gunzipOrRaw(QByteArray("plain")), QByteArray("plain"));
    // The mark is right but the rest does not inflate: all ten bytes must come back, the mark
    // included.
    const QByteArray fake("\x1f\x8b garbage", 10);
    EXPECT_EQ(gunzipOrRaw(fake), fake);
}

}  // namespace
}  // namespace korvid
