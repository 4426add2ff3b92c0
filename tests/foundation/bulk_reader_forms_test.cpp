// The bulk readers against the tree readers, one element at a time, on the value forms each of the readers' paths
// takes: texts kept as given, texts that repeat, texts read only for a number, and the fallbacks between them.
#include "app/foundation/records/bulk_reader.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace korvid {
namespace {

// One row of a table. The tests put the element in brackets to make a list of one, so it must not
// bring its own.
struct FormCase {
    const char* name;
    std::string element;  // one JSON object
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, the
// struct would be shown as raw bytes.
void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

// Seventy digits, far more than the 19 or 20 a 64-bit integer can have, so a text of them also
// overflows when read as an integer.
const std::string kLongDigits(70, '7');

class BulkChannelFormsTest : public testing::TestWithParam<FormCase> {};

// The rows carry no expected values: the tree reader's result is the reference. Where it throws
// TypeError, the bulk reader must report the element as skipped instead of throwing.
TEST_P(BulkChannelFormsTest, SameChannelAsTheTreeReader)
{
    const std::string text = "[" + GetParam().element + "]";
    std::vector<XChannel> got;
    // Kept outside the try block, so a TypeError escaping from the bulk reader fails the test and
    // is not mistaken for the tree reader's refusal.
    const BulkReadResult result =
        readLiveStreams(QByteArray::fromStdString(text), [&](XChannel&& c) { got.push_back(std::move(c)); });
    try {
        const XChannel expected = XChannel::fromJson(Json::parse(text)[0]);
        // Guards the got[0] accesses below, which need exactly one kept channel.
        ASSERT_EQ(result, (BulkReadResult{1, 0}));
        EXPECT_EQ(got[0].toJson(), expected.toJson());
        // Qt treats a null QString and an empty one as equal, so whether the icon is null is asked
        // directly.
        EXPECT_EQ(got[0].streamIcon.isNull(), expected.streamIcon.isNull());
    } catch (const TypeError&) {
        EXPECT_EQ(result, (BulkReadResult{0, 1}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BulkChannelFormsTest,
    testing::Values(
        FormCase{"PlainTexts", R"({"name":"A","stream_id":1,"stream_icon":"i","epg_channel_id":"e","link":"l"})"},
        FormCase{"EmptyTexts", R"({"name":"","stream_icon":"","epg_channel_id":"","link":""})"},
        FormCase{"NullTexts", R"({"name":null,"stream_icon":null,"epg_channel_id":"e"})"},
        FormCase{"TextThenNull", R"({"name":"a","stream_icon":"i","stream_icon":null})"},
        FormCase{"NullThenText", R"({"name":"a","stream_icon":null,"stream_icon":"i"})"},
        FormCase{"TextThenWrongKind", R"({"name":"a","name":5})"},
        FormCase{"EscapesAndWideText", R"({"name":"a\"b\u00e9\/","stream_icon":"\u65e5","epg_channel_id":"x"})"},
        FormCase{"NumbersAsTexts", R"({"name":"a","stream_id":" 42 ","tv_archive":"1","tv_archive_duration":"7"})"},
        FormCase{"NumberTextLongerThanScratch", R"({"name":"a","stream_id":")" + kLongDigits + R"("})"},
        FormCase{"NumberTextNotAscii", R"({"name":"a","stream_id":"\uff11\uff12"})"},
        FormCase{"NumberTextThatIsNotANumber", R"({"name":"a","stream_id":"x1","tv_archive":""})"},
        FormCase{"CategoryAsNumberAndText", R"({"name":"a","category_id":7,"category_id":"8"})"},
        FormCase{"EscapedKeys", R"({"na\u006de":"A","stream\u005fid":"5","epg_channel_\u0069d":"e"})"},
        FormCase{"EscapesPastTheFirstWord",
                 R"({"name":"abcdefghijklmnop\"q","stream_icon":"abcdefgh\\","link":"\\\"","epg_channel_id":"\\"})"}),
    test::CaseName());

class BulkMovieFormsTest : public testing::TestWithParam<FormCase> {};

// Works like the channel test, but the reference is fromJsonOptimized and whole records are
// compared with ==.
TEST_P(BulkMovieFormsTest, SameMovieAsTheTreeReader)
{
    const std::string text = "[" + GetParam().element + "]";
    std::vector<XStream> got;
    const BulkReadResult result =
        readVodStreams(QByteArray::fromStdString(text), [&](XStream&& s) { got.push_back(std::move(s)); });
    try {
        const XStream expected = XStream::fromJsonOptimized(Json::parse(text)[0]);
        ASSERT_EQ(result, (BulkReadResult{1, 0}));
        EXPECT_EQ(got[0], expected);
        // The comparison above cannot be relied on to tell a null series name from an empty one,
        // since QString's == does not.
        EXPECT_EQ(got[0].seriesName.isNull(), expected.seriesName.isNull());
    } catch (const TypeError&) {
        EXPECT_EQ(result, (BulkReadResult{0, 1}));
    }
}

// IdsAtTheIntegerLimits uses the smallest and largest signed 64-bit values and the largest
// unsigned one, so an id must not pass through a narrower type or a double on its way to text.
// IdsGivenTwice changes an id's kind between text, number and null within one object. A numeric
// custom_sid makes the element a refused one, so CustomSidNumber ends in the catch branch.
INSTANTIATE_TEST_SUITE_P(
    Table, BulkMovieFormsTest,
    testing::Values(
        FormCase{"GeneratedShape",
                 R"({"num":1,"name":"Movie 1","stream_type":"movie","stream_id":100001,"stream_icon":"http://p/1.jpg",)"
                 R"("rating":"7.5","rating_5based":3.75,"added":"1700000001","is_adult":0,"category_id":"1",)"
                 R"("category_ids":[1],"container_extension":"mp4","custom_sid":"","direct_source":""})"},
        FormCase{"SeriesTexts", R"({"name":"S","series_name":"N\u00e9","series_year":"2020","series_id":"9"})"},
        FormCase{"IdsAsTextsAndNumbers", R"({"name":"a","stream_id":"x1","epg_channel_id":5,"series_id":7.5})"},
        FormCase{"IdsAtTheIntegerLimits",
                 R"({"name":"a","stream_id":-9223372036854775808,"epg_channel_id":9223372036854775807,)"
                 R"("series_id":18446744073709551615})"},
        FormCase{"IdsGivenTwice",
                 R"({"name":"a","stream_id":5,"stream_id":"x","epg_channel_id":"e","epg_channel_id":-7,)"
                 R"("series_id":3,"series_id":null})"},
        FormCase{"NumbersAsTexts",
                 R"({"name":"a","num":"12","added":" 1700000000 ","rating":"8,5","rating_5based":"4"})"},
        FormCase{"NumberTextsLongerThanScratch",
                 R"({"name":"a","added":")" + kLongDigits + R"(","rating":"0.)" + kLongDigits + R"("})"},
        FormCase{"NumberTextsNotAscii", R"({"name":"a","num":"\uff13","rating":"\u0667"})"},
        FormCase{"CustomSidText", R"({"name":"a","custom_sid":"abc"})"},
        FormCase{"CustomSidNumber", R"({"name":"a","custom_sid":5})"},
        FormCase{"NullsEverywhere", R"({"name":null,"stream_icon":null,"link":null,"series_name":null,"rating":null})"},
        FormCase{"TextThenNull", R"({"name":"a","link":"l","link":null,"series_year":"1999","series_year":null})"}),
    test::CaseName());

}  // namespace
}  // namespace korvid
