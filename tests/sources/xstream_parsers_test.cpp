// Xtream replies of every shape, good and bad, read into records.
#include "tests/sources/sources_test_support.h"

#include "tests/peers/catalogue_generator.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace korvid {
namespace {

// Feeds hand-written and generated replies to the parsers and compares the records, the log lines
// and the unreadable flag with what each reply should give. Most results are flattened to short
// strings first, by describe() for categories and seriesLayout() for series, so that order, ids
// and names are compared in one step. The harness carries state between parses: the parse context
// holds the flag and the category lookup, and the name cache remembers names per source and kind.
// Tests therefore share a harness only where that memory is what they check.
QByteArray bytes(const char* text)
{
    return QByteArray(text);
}

// "id:name:parent" per category, in result order.
QStringList describe(const OrderedMap<QString, XCategory>& cats)
{
    QStringList out;
    for (const auto& [id, c] : cats) {
        // The provider name comes as a fourth part, so a record read without a source ends in a
        // colon, as in 3:From reply:0: with nothing after it.
        out << QStringLiteral("%1:%2:%3:%4").arg(id, c.storedName).arg(c.parentId).arg(c.providerName);
    }
    return out;
}

struct CategoryCase {
    const char* name;
    const char* reply;
    const char* expected;  // describe() joined by "|"
};

class CategoryParserTest : public testing::TestWithParam<CategoryCase> {
protected:
    // A new harness for each case, so names cached by one reply cannot change the next.
    test::SourcesHarness h;
};

TEST_P(CategoryParserTest, ReadsTheReply)
{
    const CategoryCase& c = GetParam();
    const auto cats = XStreamUtils::parseCategories(h.parse, bytes(c.reply), QStringLiteral("P"));
    EXPECT_EQ(describe(cats).join(u'|'), QString::fromUtf8(c.expected));
}

// Empty text gives no category, but a reply without a usable one gives the single Default. An id
// of 0 is dropped; a parent that is not a number becomes 0, while the fractional 2.5 costs the
// whole element. For a duplicate id the cached name is read first: New turns into Old, equals the
// earlier name, and the earlier record with parent 1 stays. Two nameless records merge into
// 7:7:4:, with the id as name, the later parent and no provider.
INSTANTIATE_TEST_SUITE_P(
    Table, CategoryParserTest,
    testing::Values(
        CategoryCase{"EmptyTextGivesNothing", "", ""}, CategoryCase{"EmptyListGivesDefault", "[]", "1:Default:0:P"},
        CategoryCase{"ObjectGivesDefault", "{\"category_id\":\"5\"}", "1:Default:0:P"},
        CategoryCase{"BrokenJsonGivesDefault", "[{\"category_id\":", "1:Default:0:P"},
        CategoryCase{
            "NumericIdAndZeroDropped",
            "[{\"category_id\":12,\"category_name\":\"News\"},{\"category_id\":\"0\",\"category_name\":\"All\"}]",
            "12:News:0:P"},
        CategoryCase{"ParentIds",
                     "[{\"category_id\":\"1\",\"category_name\":\"A\",\"parent_id\":\"3\"},"
                     "{\"category_id\":\"2\",\"category_name\":\"B\",\"parent_id\":\"x\"},"
                     "{\"category_id\":\"3\",\"category_name\":\"C\",\"parent_id\":\"\"},"
                     "{\"category_id\":\"4\",\"category_name\":\"D\",\"parent_id\":7},"
                     "{\"category_id\":\"5\",\"category_name\":\"E\",\"parent_id\":2.5}]",
                     "1:A:3:P|2:B:0:P|3:C:0:P|4:D:7:P"},
        CategoryCase{"NonObjectsAndMissingIdsSkipped",
                     "[1,\"x\",null,{\"category_name\":\"No id\"},{\"category_id\":null},{\"category_id\":\"9\"}]",
                     "9::0:P"},
        CategoryCase{"OnlyDroppedElementsGiveDefault", "[{\"category_id\":\"0\"}]", "1:Default:0:P"},
        CategoryCase{"DuplicateReadsTheCachedName",
                     "[{\"category_id\":\"1\",\"category_name\":\"Old\",\"parent_id\":1},"
                     "{\"category_id\":\"2\",\"category_name\":\"Two\"},"
                     "{\"category_id\":\"1\",\"category_name\":\"New\",\"parent_id\":2}]",
                     "1:Old:1:P|2:Two:0:P"},
        CategoryCase{"DuplicateWithSameNameKeepsEarlier",
                     "[{\"category_id\":\"sports\",\"category_name\":\"Sports\",\"parent_id\":1},"
                     "{\"category_id\":\"sports\",\"category_name\":\"Sports\",\"parent_id\":2}]",
                     "sports:Sports:1:P"},
        CategoryCase{"NamelessDuplicateFillsNamelessEarlier",
                     "[{\"category_id\":\"7\",\"parent_id\":1},{\"category_id\":\"7\",\"parent_id\":4}]", "7:7:4:"},
        CategoryCase{"NamelessDuplicateKeepsNamedEarlier",
                     "[{\"category_id\":\"7\",\"category_name\":\"Seven\"},{\"category_id\":\"7\",\"parent_id\":4}]",
                     "7:Seven:0:P"}),
    test::CaseName());

TEST(CategoryParser, CachedNamesWinForTheirSource)
{
    test::SourcesHarness h;
    // The name is cached before the reply is read, so for source P it must replace the one in the
    // reply.
    h.names.cacheCategoryName(QStringLiteral("3"), QStringLiteral("Renamed"), QStringLiteral("P"));
    const QByteArray reply = bytes("[{\"category_id\":\"3\",\"category_name\":\"From reply\"}]");
    EXPECT_EQ(describe(XStreamUtils::parseCategories(h.parse, reply, QStringLiteral("P"))),
              QStringList{QStringLiteral("3:Renamed:0:P")});
    // Without a source the cached name is not applied, and the reply's own name stands.
    EXPECT_EQ(describe(XStreamUtils::parseCategories(h.parse, reply)), QStringList{QStringLiteral("3:From reply:0:")});
    // A name read for a source is remembered for it.
    XStreamUtils::parseCategories(h.parse, bytes("[{\"category_id\":\"4\",\"category_name\":\"Four\"}]"),
                                  QStringLiteral("Q"));
    EXPECT_EQ(h.names.getCachedCategoryName(QStringLiteral("4"), QStringLiteral("Q")), QStringLiteral("Four"));
}

// One parse context reading the live, movie and series categories of a panel that numbers them alike.
struct SharedIdParseCase {
    const char* name;
    const char* live;
    const char* movies;
    const char* series;
    const char* expected;  // describe() per kind joined by "|", kinds joined by " / "
};

// googletest finds this function by the argument's type and uses it to print a case; without it
// the struct would be shown as raw bytes.
void PrintTo(const SharedIdParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class SharedIdCategoryParserTest : public testing::TestWithParam<SharedIdParseCase> {
protected:
    // Shared by the three parses of a case on purpose: only the kind keeps their equal ids apart
    // in the name cache.
    test::SourcesHarness h;
};

TEST_P(SharedIdCategoryParserTest, EachKindKeepsItsOwnNames)
{
    const SharedIdParseCase& c = GetParam();
    const QString source = QStringLiteral("P");
    QStringList kinds;
    // The order is that of the expected text, and live is read first, so its names are already
    // cached when movies and series follow.
    const std::pair<const char*, CategoryKind> replies[] = {
        {c.live, CategoryKind::live}, {c.movies, CategoryKind::movie}, {c.series, CategoryKind::series}};
    for (const auto& [reply, kind] : replies)
        kinds << describe(XStreamUtils::parseCategories(h.parse, bytes(reply), source, kind)).join(u'|');
    EXPECT_EQ(kinds.join(QStringLiteral(" / ")), QString::fromUtf8(c.expected));
}

// In the first case id 1 must give Live 1, Movies 1 and Series 1, and the series keep their reply
// order of 2 before 1. An empty reply leaves its place between the slashes empty. In the last case
// live category 7 has cached the name Seven, yet the nameless movie and series categories stay
// nameless; a JSON null counts as no name.
INSTANTIATE_TEST_SUITE_P(
    Table, SharedIdCategoryParserTest,
    testing::Values(
        SharedIdParseCase{"PanelNumbering",
                          "[{\"category_id\":\"1\",\"category_name\":\"Live 1\"},"
                          "{\"category_id\":\"2\",\"category_name\":\"Live 2\"}]",
                          "[{\"category_id\":\"1\",\"category_name\":\"Movies 1\"},"
                          "{\"category_id\":\"2\",\"category_name\":\"Movies 2\"}]",
                          "[{\"category_id\":\"2\",\"category_name\":\"Series 2\"},"
                          "{\"category_id\":\"1\",\"category_name\":\"Series 1\"}]",
                          "1:Live 1:0:P|2:Live 2:0:P / 1:Movies 1:0:P|2:Movies 2:0:P / 2:Series 2:0:P|1:Series 1:0:P"},
        SharedIdParseCase{"MoviesOnly", "", "[{\"category_id\":\"4\",\"category_name\":\"Four\"}]", "",
                          " / 4:Four:0:P / "},
        SharedIdParseCase{"NamelessMovieCategory", "[{\"category_id\":\"7\",\"category_name\":\"Seven\"}]",
                          "[{\"category_id\":\"7\"}]", "[{\"category_id\":\"7\",\"category_name\":null}]",
                          "7:Seven:0:P / 7::0:P / 7::0:P"}),
    test::CaseName());

TEST(CategoryParser, WithoutASourceALaterDifferentNameReplaces)
{
    test::SourcesHarness h;
    const QByteArray reply = bytes(
        "[{\"category_id\":\"1\",\"category_name\":\"Old\",\"parent_id\":1},"
        "{\"category_id\":\"1\",\"category_name\":\"New\",\"parent_id\":2}]");
    // With no source, New is not replaced by a cached Old. The names differ, so the later record
    // wins whole, including its parent 2.
    EXPECT_EQ(describe(XStreamUtils::parseCategories(h.parse, reply)), QStringList{QStringLiteral("1:New:2:")});
}

// The snippet between "..." of the "Problematic JSON string snippet" line, and the offset it names.
struct Snippet {
    // Stands for a log without a snippet line. It cannot be -1, because the parsers log that
    // offset themselves.
    qsizetype offset = -2;
    QString text;
};

Snippet snippetOf(const QString& log)
{
    // The offset may be negative. The dot does not match a line break, so the captured text stays
    // within one log line, and the three dots at both ends are left out of it.
    const QRegularExpression line(
        QStringLiteral("Problematic JSON string snippet \\(around char (-?\\d+)\\): \\.\\.\\.(.*)\\.\\.\\.\n"));
    const QRegularExpressionMatch match = line.match(log);
    if (!match.hasMatch()) {
        return {};
    }
    return {match.captured(1).toLongLong(), match.captured(2)};
}

struct BadReplyCase {
    const char* name;
    int kind;  // 0 live, 1 movies, 2 series
    const char* errorLine;
};

class BadReplyTest : public testing::TestWithParam<BadReplyCase> {
protected:
    // Runs the parser of the case's kind and answers how many records it returned.
    qsizetype parse(const QByteArray& reply)
    {
        switch (GetParam().kind) {
            case 0:
                return XStreamUtils::parseLiveChannels(h.parse, reply).size();
            case 1:
                return XStreamUtils::parseVodStreams(h.parse, reply).size();
            default:
                return XStreamUtils::parseSeriesStreams(h.parse, reply, QStringLiteral("P")).size();
        }
    }
    test::SourcesHarness h;
};

TEST_P(BadReplyTest, TruncatedReplyLogsASnippetAndGivesNothing)
{
    peers::CatalogueSizes sizes;
    // Enough items for half a reply to be much longer than the snippet, so the length limits below
    // mean something.
    sizes.channels = sizes.movies = sizes.series = 300;
    sizes.categories = 3;
    const std::string full = GetParam().kind == 0   ? peers::liveStreamsJson(sizes)
                             : GetParam().kind == 1 ? peers::vodStreamsJson(sizes)
                                                    : peers::seriesJson(sizes);
    // Cutting at half the length leaves the outer list unclosed, so the text cannot be valid JSON
    // whatever the cut hits.
    const QByteArray cut = QByteArray::fromStdString(full.substr(0, full.size() / 2));
    test::CapturedOutput output;
    EXPECT_EQ(parse(cut), 0);
    const QString log = output.take();
    EXPECT_TRUE(log.contains(QString::fromUtf8(GetParam().errorLine))) << log.toStdString();
    const Snippet snippet = snippetOf(log);
    EXPECT_GT(snippet.offset, 50) << log.toStdString();
    EXPECT_LE(snippet.text.size(), 100);
    // The snippet surrounds the error, and truncated text can fail close to its end, where little
    // or nothing follows. The lower limit is therefore well below the upper one of 100.
    EXPECT_GT(snippet.text.size(), 40);
    // The snippet must be copied from the reply unchanged, not shortened or escaped.
    EXPECT_TRUE(QString::fromUtf8(cut).contains(snippet.text));
}

TEST_P(BadReplyTest, EmptyTextGivesNothingSilently)
{
    test::CapturedOutput output;
    EXPECT_EQ(parse(QByteArray()), 0);
    // Only the error line of this kind is ruled out; other output would not fail the test.
    EXPECT_FALSE(output.take().contains(QString::fromUtf8(GetParam().errorLine)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadReplyTest,
                         testing::Values(BadReplyCase{"Live", 0, "Error decoding/parsing channels JSON: "},
                                         BadReplyCase{"Movies", 1, "Error decoding/parsing vod streams JSON: "},
                                         BadReplyCase{"Series", 2, "Error decoding/parsing series streams JSON: "}),
                         test::CaseName());

// Whether a reply could be read at all: the catalogue keeps what it stores for a part whose reply could not.
// Replies nested far deeper than any real one are refused before a tree is made of them.
enum class ParserKind { categories, live, movies, series, seriesInfo, vodInfo };

struct ReadableCase {
    const char* name;
    ParserKind kind;
    std::string reply;
    // For the list parsers this is the flag left in the parse context; for the two detail parsers
    // it means that no record is returned.
    bool unreadable;  // details: no record
};

class ReadableReplyTest : public testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableReplyTest, MarksAReplyThatCannotBeRead)
{
    const ReadableCase& c = GetParam();
    test::SourcesHarness h;
    const QByteArray reply = QByteArray::fromStdString(c.reply);
    test::CapturedOutput output;
    switch (c.kind) {
        case ParserKind::categories:
            (void)XStreamUtils::parseCategories(h.parse, reply, QStringLiteral("P"));
            break;
        case ParserKind::live:
            (void)XStreamUtils::parseLiveChannels(h.parse, reply);
            break;
        case ParserKind::movies:
            (void)XStreamUtils::parseVodStreams(h.parse, reply);
            break;
        case ParserKind::series:
            (void)XStreamUtils::parseSeriesStreams(h.parse, reply, QStringLiteral("P"));
            break;
        case ParserKind::seriesInfo:
            // The detail parsers report failure through an empty optional, so these cases return
            // before the flag is checked.
            EXPECT_EQ(XStreamUtils::parseSeriesInfo(h.parse, reply).has_value(), !c.unreadable);
            return;
        case ParserKind::vodInfo:
            EXPECT_EQ(XStreamUtils::parseVodInfo(h.parse, reply).has_value(), !c.unreadable);
            return;
    }
    // The flag separates a reply that could not be read from one that is merely empty: both give
    // no channels, but only the first may set it.
    EXPECT_EQ(h.parse.replyUnreadable, c.unreadable);
}

std::string nestedDeep(const std::string& before = {}, const std::string& after = {})
{
    // The brackets balance, so the text is well-formed and only its depth of 100,000 can be the
    // reason to refuse it. The two arguments wrap it, for example as the value of info in an
    // object.
    return before + std::string(100000, '[') + std::string(100000, ']') + after;
}

// A web page, cut-off text, excessive depth or the wrong outer shape makes a reply unreadable. An
// empty list is readable, and so is a list with one broken element. The series object with a:1 and
// b:[] counts as unreadable, although one of its members is an empty list. Deep nesting must be
// caught inside an element as well, not just at the outermost level.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadableReplyTest,
    testing::Values(ReadableCase{"CategoriesAsAnHtmlPage", ParserKind::categories, "<html>Paused</html>", true},
                    ReadableCase{"CategoriesAsAnObject", ParserKind::categories, R"({"user_info":{}})", true},
                    ReadableCase{"CategoriesNestedDeep", ParserKind::categories, nestedDeep(), true},
                    ReadableCase{"CategoriesEmptyList", ParserKind::categories, "[]", false},
                    ReadableCase{"CategoriesWithABrokenElement", ParserKind::categories,
                                 R"([{"category_id":"1","parent_id":[]},{"category_id":"2"}])", false},
                    ReadableCase{"ChannelsAsAnHtmlPage", ParserKind::live, "<html></html>", true},
                    ReadableCase{"ChannelsNestedDeep", ParserKind::live, nestedDeep(), true},
                    ReadableCase{"ChannelsEmptyList", ParserKind::live, "[]", false},
                    ReadableCase{"MoviesTruncated", ParserKind::movies, R"([{"name":"A","stream_id":1},{"na)", true},
                    ReadableCase{"SeriesNestedDeep", ParserKind::series, nestedDeep(), true},
                    ReadableCase{"SeriesElementNestedDeep", ParserKind::series,
                                 nestedDeep(R"([{"name":"A","series_id":1,"plot":)", "}]"), true},
                    ReadableCase{"SeriesDataNotAList", ParserKind::series, R"({"data":"x"})", true},
                    ReadableCase{"SeriesGroupedWithoutLists", ParserKind::series, R"({"a":1,"b":[]})", true},
                    ReadableCase{"SeriesEmptyList", ParserKind::series, "[]", false},
                    ReadableCase{"SeriesInfoNestedDeep", ParserKind::seriesInfo, nestedDeep(R"({"info":)", "}"), true},
                    ReadableCase{"VodInfoNestedDeep", ParserKind::vodInfo, nestedDeep(R"({"info":)", "}"), true}),
    test::CaseName());

TEST(LiveParser, ObjectReplyLogsTheFirst49Characters)
{
    test::SourcesHarness h;
    // Valid JSON, but an object where a list is expected, and longer than the 49 characters that
    // get logged.
    const QByteArray reply = bytes("{\"user_info\":{\"auth\":0,\"message\":\"this text is long enough to be cut\"}}");
    test::CapturedOutput output;
    EXPECT_TRUE(XStreamUtils::parseLiveChannels(h.parse, reply).empty());
    const Snippet snippet = snippetOf(output.take());
    // Nothing is wrong at any particular character, so the offset reads -1 and the snippet is
    // taken from the start.
    EXPECT_EQ(snippet.offset, -1);
    EXPECT_EQ(snippet.text, QString::fromUtf8(reply.left(49)));
}

// "category id -> series ids" of a series result, for comparing shapes.
QStringList seriesLayout(const XCategoryLists<XSeriesInfo>& lists)
{
    QStringList out;
    for (const auto& [id, items] : lists) {
        QStringList ids;
        for (const XSeriesInfo& s : items) {
            // Each item shows its own category next to the key of the list it sits in, so 5=1/5/A
            // proves that the two agree.
            ids << s.seriesId + u'/' + s.categoryId + u'/' + s.name;
        }
        out << id + u'=' + ids.join(u',');
    }
    return out;
}

TEST(SeriesParser, TheThreeReplyShapesGiveTheSameRecords)
{
    peers::CatalogueSizes sizes;
    // 40 series over 4 categories: small enough to compare whole layouts, yet with several items
    // per list so that order counts.
    sizes.series = 40;
    sizes.categories = 4;
    QList<QStringList> layouts;
    // The same series are written as a plain list, as a list under data, and as an object keyed by
    // category.
    for (const auto shape : {peers::SeriesShape::List, peers::SeriesShape::WrappedData, peers::SeriesShape::Grouped}) {
        sizes.seriesShape = shape;
        // A new harness per shape, so no parse can lean on what an earlier one left behind.
        test::SourcesHarness h;
        const auto lists =
            XStreamUtils::parseSeriesStreams(h.parse, QByteArray::fromStdString(peers::seriesJson(sizes)));
        ASSERT_EQ(lists.size(), 4);
        EXPECT_EQ(lists.begin()->second.front().cast, QStringLiteral("Cast 1"));
        layouts << seriesLayout(lists);
    }
    EXPECT_EQ(layouts[0], layouts[1]);
    EXPECT_EQ(layouts[0], layouts[2]);
}

TEST(SeriesParser, GroupedItemKeepsItsOwnCategory)
{
    test::SourcesHarness h;
    const auto lists = XStreamUtils::parseSeriesStreams(
        h.parse,
        bytes("{\"5\":[{\"name\":\"A\",\"series_id\":1},{\"name\":\"B\",\"series_id\":2,\"category_id\":\"9\"}],"
              "\"6\":[],\"7\":\"x\"}"));
    // A names no category and takes the group key 5. B names 9 and moves there although it was
    // sent under 5. The empty group 6 and the text under 7 leave no list behind.
    EXPECT_EQ(seriesLayout(lists), (QStringList{QStringLiteral("5=1/5/A"), QStringLiteral("9=2/9/B")}));
}

struct SeriesShapeCase {
    const char* name;
    const char* reply;
    const char* layout;  // seriesLayout joined by "|"
};

class SeriesShapeTest : public testing::TestWithParam<SeriesShapeCase> {};

TEST_P(SeriesShapeTest, ReadsTheReply)
{
    test::SourcesHarness h;
    const auto lists = XStreamUtils::parseSeriesStreams(h.parse, bytes(GetParam().reply));
    EXPECT_EQ(seriesLayout(lists).join(u'|'), QString::fromUtf8(GetParam().layout));
}

// An object without usable lists or a bare number gives no category at all. A list whose items are
// all broken still gives category 0 with nothing in it, shown as 0=. An item without a category
// also lands in 0, and a numeric category_id such as 4 becomes the text key 4. A name that is
// itself a list breaks only its own item.
INSTANTIATE_TEST_SUITE_P(
    Table, SeriesShapeTest,
    testing::Values(SeriesShapeCase{"DataNotAList", "{\"data\":\"nothing\"}", ""},
                    SeriesShapeCase{"ScalarReply", "42", ""},
                    SeriesShapeCase{"GroupedWithoutLists", "{\"a\":1,\"b\":[]}", ""},
                    SeriesShapeCase{"MissingCategoryBecomesZero", "[{\"name\":\"A\",\"series_id\":3}]", "0=3/0/A"},
                    SeriesShapeCase{
                        "BrokenItemSkipped",
                        "[{\"name\":[1],\"series_id\":1},{\"name\":\"B\",\"series_id\":2,\"category_id\":4}]",
                        "4=2/4/B"},
                    SeriesShapeCase{"AllItemsBrokenFallBackToZero", "[{\"name\":[1]},7]", "0="}),
    test::CaseName());

TEST(SeriesParser, CategoryNamesBecomeIds)
{
    test::SourcesHarness h;
    h.parse.categoryIdByName = [](const QString& source, const QString& name) {
        // Answers for source P only and ignores case, so SPORTS finds 11. The empty string says
        // that the name is unknown.
        return source == u"P" && name.compare(u"sports", Qt::CaseInsensitive) == 0 ? QStringLiteral("11") : QString();
    };
    // Three ways to a category meet here: A is looked up by name, B and C name an unknown category
    // and need a derived id, and D names Drama too but brings its own id 8, which wins.
    const auto lists = XStreamUtils::parseSeriesStreams(
        h.parse,
        bytes("[{\"name\":\"A\",\"series_id\":1,\"category\":\"SPORTS\"},"
              "{\"name\":\"B\",\"series_id\":2,\"category\":\"Drama\"},"
              "{\"name\":\"C\",\"series_id\":3,\"category\":\"Drama\"},"
              "{\"name\":\"D\",\"series_id\":4,\"category\":\"Drama\",\"category_id\":\"8\"}]"),
        QStringLiteral("P"));
    const QStringList layout = seriesLayout(lists);
    ASSERT_EQ(layout.size(), 3);
    EXPECT_EQ(layout[0], QStringLiteral("11=1/11/A"));
    // The derived id is read from the result instead of being written down; it is the part before
    // the equals sign.
    const QString dramaId = layout[1].section(u'=', 0, 0);
    // A positive number without a leading zero cannot be mistaken for 0, the category of items
    // that name none.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]*$")).match(dramaId).hasMatch()) << dramaId.toStdString();
    // B and C must share one list, so the same name has to give the same id both times.
    EXPECT_EQ(layout[1], QStringLiteral("%1=2/%1/B,3/%1/C").arg(dramaId));
    EXPECT_EQ(layout[2], QStringLiteral("8=4/8/D"));
    // The name is stored under the derived id for the series kind, so the id can be turned back
    // into Drama later.
    EXPECT_EQ(h.names.getCachedCategoryName(dramaId, QStringLiteral("P"), CategoryKind::series),
              QStringLiteral("Drama"));

    // The derived id does not depend on the run or on the source.
    test::SourcesHarness other;
    // This harness has an empty history and another source, so an equal id can come only from the
    // name itself.
    const auto again = XStreamUtils::parseSeriesStreams(
        other.parse, bytes("[{\"name\":\"X\",\"series_id\":9,\"category\":\"Drama\"}]"), QStringLiteral("Q"));
    EXPECT_EQ(again.begin()->first, dramaId);
}

TEST(DetailParsers, EmptyBrokenAndGoodReplies)
{
    test::SourcesHarness h;
    {
        test::CapturedOutput output;
        EXPECT_FALSE(XStreamUtils::parseSeriesInfo(h.parse, QByteArray()).has_value());
        EXPECT_FALSE(XStreamUtils::parseVodInfo(h.parse, QByteArray()).has_value());
        // Empty text counts as nothing to read: no record, and no output at all.
        EXPECT_TRUE(output.take().isEmpty());
    }
    {
        test::CapturedOutput output;
        // An empty list is valid JSON but not the object a detail reply must be, so it is logged
        // as an error just like the truncated text after it.
        EXPECT_FALSE(XStreamUtils::parseSeriesInfo(h.parse, bytes("[]")).has_value());
        EXPECT_FALSE(XStreamUtils::parseVodInfo(h.parse, bytes("{\"info\":")).has_value());
        const QString log = output.take();
        EXPECT_TRUE(log.contains(QStringLiteral("Error decoding/parsing series info JSON: ")));
        EXPECT_TRUE(log.contains(QStringLiteral("Error decoding/parsing vod info JSON: ")));
    }
    const auto series =
        XStreamUtils::parseSeriesInfo(h.parse, QByteArray::fromStdString(peers::seriesInfoJson("55", 3, 2)));
    ASSERT_TRUE(series.has_value());
    EXPECT_EQ(series->seasons.size(), 3u);
    // Episodes are grouped under the season number as text, so the last season is found under the
    // string 3.
    EXPECT_EQ(series->episodes.find(QStringLiteral("3"))->size(), 2u);
}

}  // namespace
}  // namespace korvid
