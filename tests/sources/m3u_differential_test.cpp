// The lean playlist reader against its first, plain form: the same records and entries, field by field, from the
// same bytes.
#include "app/caches/http_headers.h"
#include "app/sources/m3u_playlist.h"
#include "tests/peers/catalogue_generator.h"
#include "tests/support/case_names.h"
#include "tests/sources/m3u_reference_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>

namespace korvid {
namespace {

// Runs the playlist readers over the same bytes as a plain reference reader and compares the
// results as lists of text lines. The bytes are decoded for the reference, whose outcome decides
// what follows: if it refuses the playlist, the other readers must refuse it too, and otherwise
// their records, entries and counts must equal its own. The readers are tried on whole bytes, on
// decoded text and on small chunks. Each row of the table is used twice, once whole and once cut
// at the positions near its start.
const QString kSource = QStringLiteral("Src");

// Every field of the records, one line per category and per channel.
QStringList dump(const m3u::PlaylistRecords& records)
{
    // Each arg call fills the lowest-numbered markers still left, so the calls must stay in the
    // order of the numbers.
    QStringList out{QStringLiteral("entries=%1 channels=%2 emptyLinks=%3 emptyTitles=%4")
                        .arg(records.entries)
                        .arg(records.channels)
                        .arg(records.emptyLinks)
                        .arg(records.emptyTitles)};
    // Lines are compared by position, so the order in which the categories come out counts as well
    // as what they hold.
    for (const auto& [id, category] : records.cats) {
        out << QStringLiteral("category %1 [%2|%3|%4|%5]")
                   .arg(id, category.categoryId, category.storedName)
                   .arg(category.parentId)
                   .arg(category.providerName);
    }
    for (const auto& [id, channels] : records.chans) {
        // The heading carries the count, so a list with a channel too few or too many already
        // differs here, and a list without channels still leaves a line.
        out << QStringLiteral("list %1 (%2)").arg(id).arg(channels.size());
        for (const XChannel& c : channels) {
            out << QStringLiteral("  [%1|%2|%3|%4|%5|%6|%7|%8]")
                       .arg(c.name)
                       .arg(c.streamId)
                       .arg(c.streamIcon, c.epgChannelId, c.categoryId)
                       .arg(c.tvArchive)
                       .arg(c.tvArchiveDuration)
                       .arg(c.link);
        }
    }
    return out;
}

// The first line where two dumps part, or "" when they are equal.
QString firstDifference(const QStringList& lean, const QStringList& reference)
{
    // Runs to the longer of the two, as value() gives an empty string past the end. A missing line
    // therefore shows as a difference, because dump writes no empty lines.
    for (qsizetype i = 0; i < std::max(lean.size(), reference.size()); ++i) {
        if (lean.value(i) != reference.value(i)) {
            // The two lines go in with one call, so that a "%3" in a playlist's own text is not
            // taken for a marker.
            return QStringLiteral("line %1: lean \"%2\", reference \"%3\"")
                .arg(i)
                .arg(lean.value(i), reference.value(i));
        }
    }
    return {};
}

// Both readers on the same bytes; the reference reads them as the app's download decodes them.
void expectSameAsReference(const std::string& bytes)
{
    const std::optional<QString> text = decodeUtf8Strict(QByteArray::fromStdString(bytes));
    ASSERT_TRUE(text.has_value());
    // Declared outside the try block because the comparisons after it need the entries.
    std::vector<m3u::PlaylistEntry> referenceEntries;
    // The chunked reader with chunks so small that they are cut at every position of every line.
    const auto chunked = [&bytes](qsizetype chunkBytes) {
        // Each call makes a new source, so no run starts where another one stopped. The source is
        // given a view of the bytes, which outlive it here.
        m3u::PlaylistBytes source(QByteArrayView(bytes), chunkBytes);
        return m3u::readPlaylistRecords(source, kSource, nullptr, chunkBytes);
    };
    const auto counted = [&bytes](qsizetype chunkBytes) {
        m3u::PlaylistBytes source(QByteArrayView(bytes), chunkBytes);
        return m3u::countPlaylistEntries(source, chunkBytes);
    };
    // Chunks of 1 part the bytes of a multi-byte character and the two halves of a CR LF. Chunks
    // of 7 end the first one right after "#EXTM3U", before its line end.
    constexpr std::array<qsizetype, 3> kChunkSizes{1, 7, 64};
    // Only the reference runs inside the try: a refusal by another reader alone must fail the test
    // rather than pass for an expected one.
    try {
        referenceEntries = test::referenceReadPlaylist(*text);
    } catch (const m3u::PlaylistError&) {
        // The type matters too, as any other exception fails these checks.
        EXPECT_THROW(m3u::readPlaylistRecords(QByteArrayView(bytes), kSource), m3u::PlaylistError);
        EXPECT_THROW(m3u::readPlaylist(QByteArrayView(bytes)), m3u::PlaylistError);
        EXPECT_THROW(m3u::readPlaylist(QStringView(*text)), m3u::PlaylistError);
        for (const qsizetype chunkBytes : kChunkSizes) {
            EXPECT_THROW(chunked(chunkBytes), m3u::PlaylistError) << "chunks of " << chunkBytes;
            EXPECT_THROW(counted(chunkBytes), m3u::PlaylistError) << "chunks of " << chunkBytes;
        }
        // The reference gave no entries, so there is nothing left to compare.
        return;
    }
    // Both sides get the same source name, so it cannot cause a difference by itself.
    const QStringList reference = dump(test::referenceRecords(referenceEntries, kSource));
    // Comparing the first difference with an empty string makes a failure print one line instead
    // of two whole dumps, which matters for the row of 10000 entries.
    EXPECT_EQ(firstDifference(dump(m3u::readPlaylistRecords(QByteArrayView(bytes), kSource)), reference), QString());
    EXPECT_EQ(firstDifference(dump(m3u::readPlaylistRecords(QStringView(*text), kSource)), reference), QString());
    for (const qsizetype chunkBytes : kChunkSizes) {
        EXPECT_EQ(firstDifference(dump(chunked(chunkBytes)), reference), QString()) << "chunks of " << chunkBytes;
        // Counting builds no records, so it is held to the number of entries the reference read.
        EXPECT_EQ(counted(chunkBytes), static_cast<qsizetype>(referenceEntries.size())) << "chunks of " << chunkBytes;
    }
    // The entries are compared directly as well, before they are grouped into records.
    EXPECT_EQ(m3u::readPlaylist(QByteArrayView(bytes)), referenceEntries);
    EXPECT_EQ(m3u::readPlaylist(QStringView(*text)), referenceEntries);
}

// The bytes need not be valid in every cut, but a whole row must be valid UTF-8, or the comparison
// stops at its first assertion.
struct DifferentialCase {
    const char* name;
    std::string bytes;
};

// gtest finds this by the argument's namespace. Without it, a row would be printed as the raw
// bytes of the struct.
void PrintTo(const DifferentialCase& c, std::ostream* os)
{
    *os << c.name;
}

// Both tests below share this fixture, so a row added to the table runs through each of them.
class PlaylistDifferentialTest : public testing::TestWithParam<DifferentialCase> {};

TEST_P(PlaylistDifferentialTest, LeanReaderMatchesReference)
{
    expectSameAsReference(GetParam().bytes);
}

// Every cut of the playlist (a download that stopped anywhere) in its first 4 KiB reads the same way too, where
// the cut bytes are still text the reference can decode.
TEST_P(PlaylistDifferentialTest, EveryCutMatchesReference)
{
    const std::string& bytes = GetParam().bytes;
    // The full length is left to the test above. A row of 50 bytes gives the cuts 0 to 49, a long
    // one 0 to 4095, and the empty row none. The bound keeps the work down, since each cut is read
    // again from its start.
    for (std::size_t cut = 0; cut < std::min<std::size_t>(bytes.size(), 4096); ++cut) {
        const std::string prefix = bytes.substr(0, cut);
        // A cut between the bytes C3 and A9 of an é leaves half a character, which would fail the
        // decoding assertion rather than compare anything.
        if (!decodeUtf8Strict(QByteArray::fromStdString(prefix)))
            continue;
        // Adds the cut's length to failure messages, which otherwise would name only the row.
        SCOPED_TRACE(cut);
        expectSameAsReference(prefix);
    }
}

// Rows named Refused are there for the path where the reference throws. Some literals are split
// after a byte escape, as in "\xBF" "A": a hex escape takes in all hex digits that follow, so a
// joined A, B or C would become part of the byte. Rows are built from literals that end at the
// first NUL, so a row with a NUL inside would need an explicit size.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaylistDifferentialTest,
    testing::Values(
        DifferentialCase{"GroupsInterleaved",
                         "#EXTM3U\n#EXTINF:-1 group-title=\"News\",A\nhttp://a\n#EXTINF:-1,B\nhttp://b\n"
                         "#EXTINF:-1 group-title=\"News\",C\nhttp://c\n#EXTINF:-1 group-title=\"Sport\",D\nhttp://d\n"},
        DifferentialCase{"OtherAndEmptyGroupJoinTheUngrouped",
                         "#EXTM3U\n#EXTINF:-1,A\nhttp://a\n#EXTINF:-1 group-title=\"other\",B\nhttp://b\n"
                         "#EXTINF:-1 group-title=\"\",C\nhttp://c\n#EXTINF:-1 group-title=\"Other\",D\nhttp://d\n"},
        DifferentialCase{"EmptyLinksAndTitlesKeepPositions",
                         "#EXTM3U\n#EXTINF:-1 group-title=\"G\",A\n#EXTINF:-1 tvg-id=\"x\",\nhttp://b\n"
                         "#EXTINF:-1 group-title=\"G\" tvg-logo=\"l\",C\nhttp://c\n#EXTINF:-1 no title\nhttp://d\n"},
        DifferentialCase{"DirectivesBlanksAndLineEnds",
                         "#EXTM3U\r\n\n#EXTINF:-1,A\n\n#EXTVLCOPT:http-user-agent=x\n#EXTGRP:Y\nhttp://a\n\n"
                         "#EXTINF:-1,B\r\nhttp://b\r\n\t#EXTINF:-1,C  \t\n   http://c\t\r\n#extinf:-1,D\nhttp://d\n"},
        DifferentialCase{
            "AttributeForms",
            "#EXTM3U x-tvg-url=\"http://g\"\n"
            "#EXTINF:-1 tvg-id=\"ch.1\" tvg-logo=\"http://l/1.png\" group-title=\"A, B\" bare x=y,  T, c \n"
            "http://s/1\n#EXTINF:-1 tvg-id=\"a\" tvg-id=\"b\" group-title=G1 group-title=\"G2\",Dup\nhttp://s/2\n"
            "#EXTINF:-1 tvg-logo=\"unclosed,Title\nhttp://s/3\n#EXTINF:-1 a=\"1\"b=\"2\"tvg-id=\"c\",Glued\n"
            "http://s/4\n#EXTINF:-1 =v =\"w\" tvg-id= ,Empty\nhttp://s/5\n#EXTINF,NoColon\nhttp://s/6\n"
            "#EXTINF:-1,tvg-id=\"after\" Title\nhttp://s/7\n#EXTINF:-1\ttvg-id=\"tab\",Tab\nhttp://s/8\n"
            "#EXTINF:,DurationEmpty\nhttp://s/9\n#EXTINF:-1 group-title=\"quote\"\"x\",Q\nhttp://s/10\n"},
        DifferentialCase{"UnicodeBlanksAndText",
                         "#EXTM3U\n#EXTINF:-1\xC2\xA0tvg-id=\"nb\"\xE3\x80\x80group-title=\"\xE6\x97\xA5\xE6\x9C\xAC\","
                         "\xC2\xA0\xE2\x80\x83"
                         "Caf\xC3\xA9 \xF0\x9F\x93\xBA\xE2\x80\xA8\n\xE2\x80\x89http://s/1\xC2\x85\n"
                         "#EXTINF:-1 group-title=\xE2\x80\x8Bzw,\xC2\xA0\n\xE3\x80\x80http://s/2\n"
                         "#EXTINF:-1 tvg-id=x\xC2\x85y group-title=\"\xC2\xA0\",\xE1\x9A\x80T\xE2\x80\xAF\n"
                         "http://\xD0\xB4/3\xE2\x81\x9F\n\xC2\xA0\n#EXTINF:-1,\xE2\x80\xA9\nhttp://s/4\n"},
        DifferentialCase{"CarriageReturnLineEnds",
                         "#EXTM3U\r#EXTINF:-1 group-title=\"G\",A\rhttp://a\r\r#EXTINF:-1,B\r\nhttp://b\n"
                         "#EXTINF:-1,C\r#EXTVLCOPT:x\rhttp://c\r"},
        DifferentialCase{"TitleOfOnlyAByteOrderMark",
                         "#EXTM3U\n#EXTINF:-1,\xEF\xBB\xBF\nhttp://a\n#EXTINF:-1,B\nhttp://b\n"},
        DifferentialCase{"LinkOfOnlyAByteOrderMark", "#EXTM3U\n#EXTINF:-1,A\n\xEF\xBB\xBF\n#EXTINF:-1,B\nhttp://b\n"},
        DifferentialCase{"GroupOfOnlyAByteOrderMark",
                         "#EXTM3U\n#EXTINF:-1 group-title=\"\xEF\xBB\xBF\",A\nhttp://a\n#EXTINF:-1,B\nhttp://b\n"},
        DifferentialCase{"ByteOrderMarkBeforeAGroupName",
                         "#EXTM3U\n#EXTINF:-1 group-title=\"\xEF\xBB\xBFNews\",A\nhttp://a\n"
                         "#EXTINF:-1 group-title=\"News\",B\nhttp://b\n"},
        DifferentialCase{"ByteOrderMarksAtAndAfterAFieldsStart",
                         "#EXTM3U\n#EXTINF:-1 tvg-id=\"\xEF\xBB\xBFx\",\xEF\xBB\xBF\xEF\xBB\xBF"
                         "A\xEF\xBB\xBF"
                         "B\n\xEF\xBB\xBFhttp://a\n#EXTINF:-1,\xEF\xBB\xBF\xEF\xBB\xBF\nhttp://b\n"},
        DifferentialCase{"ByteOrderMark", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,A\nhttp://a\n"},
        DifferentialCase{"HashHeaderVariant", "#M3U\n#EXTINF:-1,A\nhttp://a\n"},
        DifferentialCase{"InformationLineLast", "#EXTM3U\n#EXTINF:-1,A\nhttp://a\n#EXTINF:-1,B"},
        DifferentialCase{"HeaderOnlyNoNewline", "#EXTM3U"}, DifferentialCase{"HeaderWithCarriageReturn", "#EXTM3U\r"},
        DifferentialCase{"GroupWithoutChannelsStays",
                         "#EXTM3U\n#EXTINF:-1 group-title=\"Dead\",A\n#EXTINF:-1 group-title=\"Live\",B\nhttp://b\n"},
        DifferentialCase{"NoHeaderRefused", "#EXTINF:-1,A\nhttp://a\n"},
        DifferentialCase{"BlankLineBeforeHeaderRefused", "\n#EXTM3U\n#EXTINF:-1,A\nhttp://a\n"},
        DifferentialCase{"IndentedHeaderRefused", " #EXTM3U\n#EXTINF:-1,A\nhttp://a\n"},
        DifferentialCase{"EmptyRefused", ""},
        DifferentialCase{"Generated10000Entries", peers::m3uPlaylist(10000, 37, "http://127.0.0.1:8080")}),
    test::CaseName());

}  // namespace
}  // namespace korvid
