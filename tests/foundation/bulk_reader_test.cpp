/*
 * Checks the bulk readers, which turn a JSON array of channels or movies into records, hand them
 * one by one to a callback and return how many were kept and skipped. Many expected records come
 * from the tree readers, XChannel::fromJson and XStream::fromJsonOptimized, run on the same text.
 * An object those refuse with TypeError counts as skipped and is quoted in the log, while an
 * element that is not an object is passed over uncounted. Text that is not a well-formed array
 * raises FormatError.
 */
#include "app/foundation/log/logger.h"
#include "app/foundation/records/bulk_reader.h"
#include "glaze/clock.h"
#include "tests/foundation/stdout_capture.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvid {
namespace {

const char* kLive = R"([
  {"num":1,"name":"BBC One","stream_type":"live","stream_id":101,"stream_icon":"http://i/1.png",
   "epg_channel_id":"bbc1.uk","added":"1600000000","category_id":"3","custom_sid":"","tv_archive":1,
   "direct_source":"","tv_archive_duration":"7","extra":{"nested":[1,2,{"a":"b"}]}},
  {"name":"Text Id","stream_id":"202","category_id":4,"stream_icon":null,"epg_channel_id":null},
  "not an object",
  {"name":["bad"],"stream_id":1},
  {"name":"Esc\u00e9 \"q\"","stream_id":303,"category_id":"3","tv_archive":null}
])";

TEST(BulkReaderTest, LiveStreamsReadWithTheChannelRules)
{
    std::vector<XChannel> got;
    glaze::VirtualClock clock;
    Logger logger(clock);
    test::StdoutCapture out;
    const BulkReadResult r = readLiveStreams(
        QByteArray(kLive), [&](XChannel&& c) { got.push_back(std::move(c)); }, &logger);
    // Of the five elements, three are kept, the one whose name is a list is skipped, and the bare
    // text counts as neither.
    EXPECT_EQ(r, (BulkReadResult{3, 1}));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].toJson(), XChannel::fromJson(Json::parse(kLive)[0]).toJson());
    EXPECT_EQ(got[0].tvArchiveDuration, 7);
    EXPECT_EQ(got[1].streamId, 202);
    EXPECT_EQ(got[1].categoryId, QStringLiteral("4"));
    EXPECT_EQ(got[2].name, QStringLiteral("Esc\u00e9 \"q\""));
    // The skipped element is quoted as it stood in the reply. The match ends at "Error: " because
    // the wording of the reason is left open.
    EXPECT_TRUE(
        out.take().contains(QStringLiteral(R"(Error parsing channel item: {"name":["bad"],"stream_id":1}, Error: )")));
}

TEST(BulkReaderTest, EveryElementMatchesTheTreeReader)
{
    const Json tree = Json::parse(kLive);
    std::vector<XChannel> got;
    readLiveStreams(QByteArray(kLive), [&](XChannel&& c) { got.push_back(std::move(c)); });
    // Walks through got and moves on only for elements the tree reader accepts, which keeps the
    // two sequences in step.
    std::size_t k = 0;
    for (const Json& element : tree) {
        if (!element.is_object())
            continue;
        try {
            // Throws before k is advanced, so a refused element uses up no slot in got.
            const XChannel expected = XChannel::fromJson(element);
            ASSERT_LT(k, got.size());
            EXPECT_EQ(got[k++].toJson(), expected.toJson());
        } catch (const TypeError&) {
        }
    }
    // Catches surplus channels, which the loop alone would not notice.
    EXPECT_EQ(k, got.size());
}

TEST(BulkReaderTest, VodStreamsReadWithTheBulkMovieRules)
{
    const char* vod = R"([
    {"num":"5","name":"Film","stream_type":"movie","stream_id":4711,"stream_icon":"p","rating":"","rating_5based":4,
     "added":12.9,"category_id":"9","container_extension":"mkv","custom_sid":null,"direct_source":""},
    {"name":"Bool","rating":true,"added":true,"num":null},
    {"name":"BadSid","custom_sid":5},
    {"name":"Last","stream_id":"x1","series_id":7,"rating":"7.25"}
  ])";
    std::vector<XStream> got;
    const BulkReadResult r = readVodStreams(QByteArray(vod), [&](XStream&& s) { got.push_back(std::move(s)); });
    // BadSid is the skipped one, for its numeric custom_sid; the null in Film is accepted. From
    // there on the indexes differ: got[2] is tree[3].
    EXPECT_EQ(r, (BulkReadResult{3, 1}));
    ASSERT_EQ(got.size(), 3u);
    const Json tree = Json::parse(vod);
    EXPECT_EQ(got[0], XStream::fromJsonOptimized(tree[0]));
    // Film's rating text is empty, so the value comes from rating_5based, doubled to the ten-point
    // scale: 4 gives 8.
    EXPECT_DOUBLE_EQ(got[0].rating, 8);
    // 12.9 is cut, not rounded, to 12.
    EXPECT_EQ(got[0].added, 12);
    EXPECT_EQ(got[0].num, 5);
    EXPECT_EQ(got[1], XStream::fromJsonOptimized(tree[1]));
    EXPECT_EQ(got[2].seriesId, QStringLiteral("7"));
    EXPECT_DOUBLE_EQ(got[2].rating, 7.25);
}

TEST(BulkReaderTest, ASkippedMovieIsQuotedCutToAFewHundredCharacters)
{
    // Makes the bad element much longer than the 300 characters the log may quote.
    const QByteArray padding(1000, 'x');
    const QByteArray vod = R"([{"name":"Ok","stream_id":1},{"name":"Bad","custom_sid":5,"plot":")" + padding + R"("}])";
    glaze::VirtualClock clock;
    Logger logger(clock);
    test::StdoutCapture out;
    EXPECT_EQ(readVodStreams(
                  vod, [](XStream&&) {}, &logger),
              (BulkReadResult{1, 1}));
    const QString log = out.take();
    // Runs on to the end of the reply, closing bracket included, which does no harm as only the
    // first 300 characters are compared.
    const QString element = QString::fromUtf8(vod.mid(vod.indexOf(R"({"name":"Bad")")));
    EXPECT_TRUE(log.contains(QStringLiteral("Error parsing vod stream item: ") + element.left(300) +
                             QStringLiteral("..., Error: ")))
        << log.toStdString();
    // A cut quote cannot hold 400 padding characters in a row, so this fails if the whole element
    // is logged anywhere.
    EXPECT_FALSE(log.contains(QString::fromUtf8(padding.left(400))));
}

// A reply of some megabytes is read in pieces cut between its elements; what comes out is what each element gives
// read alone, whatever its strings and nested values hold around the cuts.
TEST(BulkReaderTest, ALargeListReadsAsItsElementsAlone)
{
    // Each % becomes the element's number. Brackets, commas and escaped quotes inside strings look
    // like element borders to a careless cut. The first three shapes are kept, the next two are
    // not objects, and the last is refused; the object inside the array must not come out as a
    // channel.
    const std::vector<std::string> shapes = {
        R"({"name":"Plain %","stream_id":%,"category_id":"3","stream_icon":"http://i/%.png","epg_channel_id":"e%"})",
        R"({"name":"Brackets },{ ] [ , %","stream_id":"%","category_id":%,"extra":{"a":[1,{"b":",]"}],"c":"}"}})",
        R"({"name":"Quote \" and \\ %","stream_id":%,"epg_channel_id":"\u00e9\\\",%","tv_archive":1})",
        R"("not an object, %")",
        R"([%,{"name":"inner"}])",
        R"({"name":["bad %"],"stream_id":%})",
    };
    std::vector<std::string> elements;
    std::string list = "  [\n";
    for (int i = 0; i < 20000; ++i) {
        std::string element = shapes[static_cast<std::size_t>(i) % shapes.size()];
        // Ends because the digits put in never contain a % themselves.
        for (std::size_t at = element.find('%'); at != std::string::npos; at = element.find('%'))
            element.replace(at, 1, std::to_string(i + 1));
        // Spaces and line breaks around the commas mean that a cut cannot count on "},{" between
        // elements.
        list += (i > 0 ? " ,\n" : "") + element;
        elements.push_back(std::move(element));
    }
    list += "\n] \n";
    // Holds the list at a size worth splitting; with fewer or shorter elements the test could pass
    // without any cut.
    ASSERT_GT(list.size(), 1'000'000u);

    glaze::VirtualClock clock;
    Logger logger(clock);
    std::vector<XChannel> alone;
    BulkReadResult aloneResult;
    {
        // This capture ends with its block, before the one for the whole list opens. The single
        // reads log the same error lines, which could otherwise satisfy the last check.
        test::StdoutCapture out;
        for (const std::string& element : elements) {
            const BulkReadResult r = readLiveStreams(
                QByteArray::fromStdString("[" + element + "]"), [&](XChannel&& c) { alone.push_back(std::move(c)); },
                &logger);
            aloneResult.kept += r.kept;
            aloneResult.skipped += r.skipped;
        }
    }
    std::vector<XChannel> whole;
    test::StdoutCapture out;
    const BulkReadResult r = readLiveStreams(
        QByteArray::fromStdString(list), [&](XChannel&& c) { whole.push_back(std::move(c)); }, &logger);
    EXPECT_EQ(r, aloneResult);
    ASSERT_EQ(whole.size(), alone.size());
    // Asserting stops at the first difference instead of reporting thousands.
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(whole[i].toJson(), alone[i].toJson()) << i;
    // Number 19998 comes from i = 19997, whose remainder by 6 is 5, the refused shape. It is the
    // last such element, so errors near the end of the list must be logged too.
    EXPECT_TRUE(out.take().contains(
        QStringLiteral(R"(Error parsing channel item: {"name":["bad 19998"],"stream_id":19998}, Error: )")));
}

struct MalformedCase {
    const char* name;
    std::string text;
};

// A list of `count` channels, left open.
std::string largeList(int count)
{
    // The closing bracket is left to the caller, so that a case can append a broken tail.
    std::string list = "[";
    for (int i = 0; i < count; ++i)
        list += std::string(i > 0 ? "," : "") + R"({"name":"Channel )" + std::to_string(i) + R"(","stream_id":)" +
                std::to_string(i + 1) + R"(,"stream_icon":"http://127.0.0.1/logo/)" + std::to_string(i) + R"(.png"})";
    return list;
}

class BulkReaderMalformedTest : public testing::TestWithParam<MalformedCase> {};

// Only the exception is checked. How many channels reach the callback before the fault is left
// open.
TEST_P(BulkReaderMalformedTest, ThrowsFormatError)
{
    EXPECT_THROW(readLiveStreams(QByteArray::fromStdString(GetParam().text), [](XChannel&&) {}), FormatError);
}

// The two large cases put their fault behind 5000 good channels, so it must be found at the end of
// a long text as well. The brackets of nestedDeep are balanced, so the depth alone has to raise
// FormatError, rather than exhaust the stack.
INSTANTIATE_TEST_SUITE_P(Cases, BulkReaderMalformedTest,
                         testing::Values(MalformedCase{"object", R"({"a":1})"}, MalformedCase{"empty", ""},
                                         MalformedCase{"cutOff", R"([{"name":"a","stream_id":1},{"name":"b)"},
                                         MalformedCase{"garbage", "<html>502 Bad Gateway</html>"},
                                         MalformedCase{"largeCutOff", largeList(5000) + R"(,{"name":"b)"},
                                         MalformedCase{"largeWithBadElement", largeList(5000) + R"(,{"name":}])"},
                                         MalformedCase{"nestedDeep",
                                                       std::string(100000, '[') + std::string(100000, ']')}),
                         test::CaseName());

// Unlike the empty text among the malformed cases, an empty array is a valid reply and gives zero
// for both counts.
TEST(BulkReaderTest, EmptyListKeepsNothing)
{
    EXPECT_EQ(readVodStreams(QByteArray("[]"), [](XStream&&) {}), (BulkReadResult{0, 0}));
}

}  // namespace
}  // namespace korvid
