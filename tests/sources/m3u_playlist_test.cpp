// Playlists into records: the reader, the shared numbering and the worker's parser.
#include "app/foundation/log/logger.h"
#include "app/sources/m3u_content_parser.h"
#include "app/sources/m3u_playlist.h"
#include "tests/sources/sources_test_support.h"
#include "tests/support/case_names.h"

#include <glaze/clock.h>

#include <gtest/gtest.h>

namespace korvid {
namespace {

// "<category id>:<category name>=<stream id>/<name>/<link>,..." per category, "|" between categories.
QString layout(const m3u::PlaylistRecords& records)
{
    QStringList out;
    for (const auto& [id, category] : records.cats) {
        QStringList channels;
        // A category without channels still gets its place, with nothing after the equals sign, as
        // in "1:Dead=".
        if (const auto* list = records.chans.find(id)) {
            for (const XChannel& c : *list) {
                // Name and link are filled in by one call, so a "%3" inside a name is not mistaken
                // for the place of the link.
                channels << QStringLiteral("%1/%2/%3").arg(c.streamId).arg(c.name, c.link);
            }
        }
        // Id, name and channels also go in together, because names and links may contain percent
        // signs of their own.
        out << QStringLiteral("%1:%2=%3").arg(id, category.storedName, channels.join(u','));
    }
    return out.join(u'|');
}

// The two counts are for entries that were left out of `layout`. They default to 0, so a row that
// doesn't name them also asserts that nothing was skipped.
struct PlaylistCase {
    const char* name;
    const char* text;
    const char* layout;  // the records of the worker's parser for source "Src"
    int emptyLinks = 0;
    int emptyTitles = 0;
};

// The logger is built on the clock, so the clock has to be declared first.
class PlaylistRecordsTest : public testing::TestWithParam<PlaylistCase> {
protected:
    glaze::SystemClock clock;
    Logger logger{clock};
};

// The worker's parser does not throw on a missing header, so rows with refused text also have a
// layout: the default category named after the source, with no channels.
TEST_P(PlaylistRecordsTest, NumbersGroupsAndChannels)
{
    const PlaylistCase& c = GetParam();
    const m3u::PlaylistRecords records =
        isolates::_parseM3uContent(logger, QString::fromUtf8(c.text), QStringLiteral("Src"));
    EXPECT_EQ(layout(records), QString::fromUtf8(c.layout));
    EXPECT_EQ(records.emptyLinks, c.emptyLinks);
    EXPECT_EQ(records.emptyTitles, c.emptyTitles);
}

// The chunked reader, its chunks cut inside every line, gives the records the whole-bytes reader gives.
TEST_P(PlaylistRecordsTest, ChunkedReadGivesTheSameRecords)
{
    const QByteArrayView bytes(GetParam().text);
    // Reads of one byte cut between any two bytes, and reads of five bytes also cut inside longer
    // sequences and line ends. The size is given both to the source and to the reader, so neither
    // can smooth over the cuts.
    for (const qsizetype chunkBytes : {1, 5}) {
        SCOPED_TRACE(chunkBytes);
        m3u::PlaylistBytes source(bytes, chunkBytes);
        try {
            // The whole-bytes reader goes first and decides what is expected. When it refuses the
            // text, the chunked reader is required to refuse it too.
            const m3u::PlaylistRecords whole = m3u::readPlaylistRecords(bytes, QStringLiteral("Src"));
            EXPECT_EQ(layout(m3u::readPlaylistRecords(source, QStringLiteral("Src"), nullptr, chunkBytes)),
                      layout(whole));
        } catch (const m3u::PlaylistError&) {
            EXPECT_THROW(m3u::readPlaylistRecords(source, QStringLiteral("Src"), nullptr, chunkBytes),
                         m3u::PlaylistError);
        }
    }
}

// Numbers run group by group, in the order the groups first appear, not line by line. In
// GroupsInterleaved the lines are A, B, C, D, but News takes A=1 and C=2 before the ungrouped B=3
// and Sport's D=4. An entry skipped for an empty link or title still uses up its number, which is
// why B is 2 where A was dropped. A byte-order mark is dropped only at the start of a field, and a
// field that holds nothing else counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaylistRecordsTest,
    testing::Values(
        PlaylistCase{"GroupsInterleaved",
                     "#EXTM3U\n#EXTINF:-1 group-title=\"News\",A\nhttp://a\n#EXTINF:-1,B\nhttp://b\n"
                     "#EXTINF:-1 group-title=\"News\",C\nhttp://c\n#EXTINF:-1 group-title=\"Sport\",D\nhttp://d\n",
                     "1:News=1/A/http://a,2/C/http://c|2:Src=3/B/http://b|3:Sport=4/D/http://d"},
        PlaylistCase{"OtherGroupJoinsTheUngrouped",
                     "#EXTM3U\n#EXTINF:-1,A\nhttp://a\n#EXTINF:-1 group-title=\"other\",B\nhttp://b\n",
                     "1:Src=1/A/http://a,2/B/http://b"},
        PlaylistCase{"EmptyLinkKeepsItsPosition", "#EXTM3U\n#EXTINF:-1,A\n#EXTINF:-1,B\nhttp://b\n",
                     "1:Src=2/B/http://b", 1, 0},
        PlaylistCase{"EmptyTitleSkipped", "#EXTM3U\n#EXTINF:-1 tvg-id=\"x\",\nhttp://a\n#EXTINF:-1,B\nhttp://b\n",
                     "1:Src=2/B/http://b", 0, 1},
        PlaylistCase{"TitleOfOnlyAByteOrderMarkSkipped",
                     "#EXTM3U\n#EXTINF:-1,\xEF\xBB\xBF\nhttp://a\n#EXTINF:-1,B\nhttp://b\n", "1:Src=2/B/http://b", 0,
                     1},
        PlaylistCase{"LinkOfOnlyAByteOrderMarkSkipped", "#EXTM3U\n#EXTINF:-1,A\n\xEF\xBB\xBF\n#EXTINF:-1,B\nhttp://b\n",
                     "1:Src=2/B/http://b", 1, 0},
        PlaylistCase{"GroupOfOnlyAByteOrderMarkJoinsTheUngrouped",
                     "#EXTM3U\n#EXTINF:-1 group-title=\"\xEF\xBB\xBF\",A\nhttp://a\n#EXTINF:-1,B\nhttp://b\n",
                     "1:Src=1/A/http://a,2/B/http://b"},
        PlaylistCase{"ByteOrderMarkBeforeAGroupNameJoinsThatGroup",
                     "#EXTM3U\n#EXTINF:-1 group-title=\"\xEF\xBB\xBFNews\",A\nhttp://a\n"
                     "#EXTINF:-1 group-title=\"News\",B\nhttp://b\n",
                     "1:News=1/A/http://a,2/B/http://b"},
        PlaylistCase{"ByteOrderMarksDroppedOnlyAtAFieldsStart",
                     "#EXTM3U\n#EXTINF:-1 tvg-id=\"\xEF\xBB\xBFx\",\xEF\xBB\xBF\xEF\xBB\xBF"
                     "A\xEF\xBB\xBF"
                     "B\n\xEF\xBB\xBFhttp://a\n#EXTINF:-1,\xEF\xBB\xBF\xEF\xBB\xBF\nhttp://b\n",
                     "1:Src=1/A\xEF\xBB\xBF"
                     "B/http://a",
                     0, 1},
        PlaylistCase{"GroupWithoutValidChannelsStays",
                     "#EXTM3U\n#EXTINF:-1 group-title=\"Dead\",A\n#EXTINF:-1 group-title=\"Live\",B\nhttp://b\n",
                     "1:Dead=|2:Live=2/B/http://b", 1, 0},
        PlaylistCase{"BlankAndDirectiveLinesDoNotShiftPairs",
                     "#EXTM3U\n\n#EXTINF:-1,A\n\n#EXTVLCOPT:http-user-agent=x\n#EXTGRP:Y\nhttp://a\n\n"
                     "#EXTINF:-1,B\r\nhttp://b\r\n",
                     "1:Src=1/A/http://a,2/B/http://b"},
        PlaylistCase{"CarriageReturnOnlyLineEnds",
                     "#EXTM3U\r#EXTINF:-1 group-title=\"G\",A\rhttp://a\r#EXTINF:-1,B\rhttp://b\r",
                     "1:G=1/A/http://a|2:Src=2/B/http://b"},
        PlaylistCase{"InformationLineLastGivesNoEntry", "#EXTM3U\n#EXTINF:-1,A\nhttp://a\n#EXTINF:-1,B",
                     "1:Src=1/A/http://a"},
        PlaylistCase{"HashHeaderVariant", "#M3U\n#EXTINF:-1,A\nhttp://a\n", "1:Src=1/A/http://a"},
        PlaylistCase{"NoHeaderGivesDefaultCategory", "#EXTINF:-1,A\nhttp://a\n", "1:Src="},
        PlaylistCase{"BlankLineBeforeHeaderRefused", "\n#EXTM3U\n#EXTINF:-1,A\nhttp://a\n", "1:Src="},
        PlaylistCase{"HeaderOnlyGivesDefaultCategory", "#EXTM3U\n", "1:Src="},
        PlaylistCase{"EmptyTextGivesNothing", "", ""}),
    test::CaseName());

// The title starts at the first comma outside quotes, so the comma in "A, B" stays in the group
// name and the one in the title stays in the title. Spaces around title and link are trimmed.
TEST(PlaylistReader, AttributesAndTitles)
{
    const auto entries = m3u::readPlaylist(
        u"#EXTM3U x-tvg-url=\"http://g\"\n"
        u"#EXTINF:-1 tvg-id=\"ch.1\" tvg-logo=\"http://l/1.png\" group-title=\"A, B\" bare x=y,  Title, with comma \n"
        u"  http://s/1  \n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].title, QStringLiteral("Title, with comma"));
    EXPECT_EQ(entries[0].link, QStringLiteral("http://s/1"));
    EXPECT_EQ(entries[0].attributes.value(QStringLiteral("tvg-id")), QStringLiteral("ch.1"));
    EXPECT_EQ(entries[0].attributes.value(QStringLiteral("tvg-logo")), QStringLiteral("http://l/1.png"));
    EXPECT_EQ(entries[0].attributes.value(QStringLiteral("group-title")), QStringLiteral("A, B"));
    EXPECT_EQ(entries[0].attributes.value(QStringLiteral("x")), QStringLiteral("y"));
    // Four are left: tvg-id, tvg-logo, group-title and x. The word `bare` has no equals sign and
    // gives none, and the attribute on the header line belongs to no entry.
    EXPECT_EQ(entries[0].attributes.size(), 4);
}

// Unlike the worker's parser, the reader itself throws, for an empty text as well as for one that
// starts with a link.
TEST(PlaylistReader, RefusesTextWithoutHeader)
{
    EXPECT_THROW(m3u::readPlaylist(u""), m3u::PlaylistError);
    EXPECT_THROW(m3u::readPlaylist(u"http://a\n"), m3u::PlaylistError);
}

// One channel has each attribute and the other has none, so both the copying and the empty
// defaults are covered.
TEST(PlaylistRecords, ChannelFieldsFromAttributes)
{
    const auto records = m3u::readPlaylistRecords(
        u"#EXTM3U\n#EXTINF:-1 tvg-id=\"ch.1\" tvg-logo=\"http://l\" group-title=\"G\",One\nhttp://s\n"
        u"#EXTINF:-1,Two\nhttp://t\n",
        QStringLiteral("Src"));
    const XChannel& one = records.chans.find(QStringLiteral("1"))->front();
    // Compares the whole channel, including the fields that a playlist leaves at 0.
    EXPECT_EQ(one, (XChannel{QStringLiteral("One"), 1, QStringLiteral("http://l"), QStringLiteral("ch.1"),
                             QStringLiteral("1"), 0, 0, QStringLiteral("http://s")}));
    // The expected channel above is filled by position, where icon and guide id are neighbouring
    // strings. Checking them by name shows that the right value is in the right field.
    EXPECT_EQ(one.epgChannelId, QStringLiteral("ch.1"));
    EXPECT_EQ(one.streamIcon, QStringLiteral("http://l"));
    const XChannel& two = records.chans.find(QStringLiteral("2"))->front();
    EXPECT_TRUE(two.epgChannelId.isEmpty());
    EXPECT_TRUE(two.streamIcon.isEmpty());
    EXPECT_EQ(two.categoryId, QStringLiteral("2"));
    // An entry without a group goes into a category named after the source, numbered in turn like
    // the others, here 2 after G.
    EXPECT_EQ(*records.cats.find(QStringLiteral("2")), (XCategory{QStringLiteral("2"), QStringLiteral("Src"), 0, {}}));
}

// A refused text must leave a full trail in the log without an exception reaching the caller.
TEST(PlaylistRecords, WorkerParserLogsItsFindings)
{
    glaze::SystemClock clock;
    Logger logger{clock};
    test::CapturedOutput output;
    isolates::_parseM3uContent(logger, QStringLiteral("#EXTINF:-1,A\nhttp://a\n"), QStringLiteral("Src"));
    const QString log = output.take();
    // The numbers follow from the text: 12 characters and a line feed, then 8 and a line feed,
    // make 22. Splitting at the line feeds leaves an empty piece after the last one, hence 3
    // lines.
    for (const char* line : {"Parsing M3U content for provider: Src (length: 22)",
                             "WARNING: Content doesn't start with #EXTM3U for provider: Src",
                             "Content sample: #EXTINF:-1,A", "Isolate M3U parsing error for Src: ",
                             "M3U content has 3 lines", "First 100 lines contain: 1 #EXTINF entries, 1 URL lines",
                             "Creating default category for Src since no categories were found",
                             "No channels were successfully parsed for Src"}) {
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.toStdString();
    }
}

}  // namespace
}  // namespace korvid
