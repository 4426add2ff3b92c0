/*
 * Drives the live TV client's guide calls against the fixture's media server and checks the
 * requests it sends, the programmes it returns and how long it keeps an answer. A test sets the
 * grid reply or a fault first, runs the call to its end, then reads the recorded requests and log
 * lines. Time is the fixture's virtual clock, so cache expiry is reached by advancing it. The last
 * tests parse single programme entries directly, without a server.
 */
#include "app/plex_client/plex_errors.h"
#include "tests/plex_client/live_tv_fixture.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

using Json = korvid::Json;

// The path contains the EPG name that the fixture puts in its DVR list, so a request arriving here
// shows that the client read that name from the DVR.
const std::string kGridPath = std::string("/") + kEpg + "/grid";
const QDateTime kDay = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);

// Small start and end values such as 100 and 200 are read as epoch seconds. An empty channel makes
// an entry that the client drops.
Json program(const char* title, qint64 start, qint64 end, const char* channel = "5.1")
{
    return Json{{"title", title}, {"start", start}, {"end", end}, {"channelIdentifier", channel}};
}

std::string grid(Json inner)
{
    return Json{{"MediaContainer", std::move(inner)}}.dump();
}

QStringList titles(const std::vector<PlexProgram>& programs)
{
    QStringList found;
    for (const PlexProgram& item : programs)
        found << item.title;
    return found;
}

// The base constructor has already started the server and set its DVR, so this adds just the grid
// reply: one programme, which a test may replace before it asks.
struct GuideFixture : LiveTvFixture {
    GuideFixture() { media.setReply(kGridPath, grid({{"Metadata", Json::array({program("News", 100, 200)})}})); }

    std::vector<PlexProgram> guide(const QString& gridKey = QStringLiteral("grid-5"))
    {
        return runTask(live().getChannelGuide(server, gridKey, kDay, std::nullopt));
    }
    std::size_t gridRequests() const { return requestsTo(kGridPath).size(); }
};

TEST(PlexLiveTvGuide, ADayIsKeptTwoMinutes)
{
    GuideFixture f;
    EXPECT_EQ(titles(f.guide()), QStringList{QStringLiteral("News")});
    // 100 s is inside the two minutes, so the second call is answered without a request. The next
    // 21 s bring the age to 121 s, and the third call has to ask again.
    f.clock.advance(100'000);
    EXPECT_EQ(titles(f.guide()), QStringList{QStringLiteral("News")});
    EXPECT_EQ(f.gridRequests(), 1u);
    f.clock.advance(21'000);
    f.guide();
    EXPECT_EQ(f.gridRequests(), 2u);
    const peers::PeerRequest sent = f.requestsTo(kGridPath).front();
    EXPECT_EQ(sent.param("channelGridKey"), "grid-5");
    EXPECT_EQ(sent.param("date"), "2024-03-05");
    EXPECT_EQ(sent.param("X-Plex-Token"), "account-token");
    EXPECT_EQ(sent.param("X-Plex-Product"), "Plex for Mac");
}

TEST(PlexLiveTvGuide, EmptyDaysAndKeylessGuidesAreAskedEveryTime)
{
    GuideFixture f;
    // A null grid key still reaches the server, but its answer is not kept: two calls, two
    // requests.
    f.guide(QString());
    f.guide(QString());
    EXPECT_EQ(f.gridRequests(), 2u);
    // This works because the calls above stored nothing under "grid-5"; a kept answer would return
    // "News" here. The two empty answers add two requests, making four.
    f.media.setReply(kGridPath, R"({"MediaContainer":{"size":0}})");
    EXPECT_TRUE(f.guide().empty());
    EXPECT_TRUE(f.guide().empty());
    EXPECT_EQ(f.gridRequests(), 4u);
}

TEST(PlexLiveTvGuide, AFailingGridIsAnErrorAndNothingIsKept)
{
    GuideFixture f;
    f.media.setFaults(kGridPath, answering(500));
    const auto error =
        errorOf<PlexApiException>(f.live().getChannelGuide(f.server, QStringLiteral("grid-5"), kDay, {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, 500);
    EXPECT_EQ(f.linesWith(QStringLiteral("Failed to fetch channel guide: ")), 1);
    // With the fault gone the same key gives the programme, so the failure was not remembered as
    // an empty day. The count of two includes the failed request.
    f.media.clearFaults();
    EXPECT_EQ(titles(f.guide()), QStringList{QStringLiteral("News")});
    EXPECT_EQ(f.gridRequests(), 2u);
}

TEST(PlexLiveTvGuide, ADvrWithoutAGuideHasNoProgrammesAndAsksNothing)
{
    GuideFixture f;
    // This DVR entry has a uuid and a key but names no EPG, so there is no grid path to ask.
    f.setDvrs(R"({"MediaContainer":{"Dvr":[{"uuid":"dvr-1","key":"1"}]}})");
    EXPECT_TRUE(f.guide().empty());
    EXPECT_EQ(f.gridRequests(), 0u);
}

TEST(PlexLiveTvGuide, ListsAreMergedByStartAndUnusableEntriesDropped)
{
    GuideFixture f;
    // "Zero" ends when it starts and "NoChannel" has no channel; both go without a parse message.
    // The entry with a numeric title is the one that logs a failure, hence exactly one line below.
    f.media.setReply(kGridPath,
                     grid({{"Program", Json::array({program("Late", 900, 1000), program("Zero", 500, 500)})},
                           {"Metadata", Json::array({program("Early", 100, 200), program("NoChannel", 50, 60, "")})},
                           {"Video", Json::array({program("Middle", 300, 400), Json{{"title", 5}, {"key", 7}}})}}));
    EXPECT_EQ(titles(f.guide()),
              (QStringList{QStringLiteral("Early"), QStringLiteral("Middle"), QStringLiteral("Late")}));
    EXPECT_EQ(f.linesWith(QStringLiteral("Failed to parse program: ")), 1);
}

TEST(PlexLiveTvGuide, AChannelIsLookedUpByGridKeyElseKeyElseIdentifier)
{
    GuideFixture f;
    PlexChannel channel;
    channel.title = QStringLiteral("News 24");
    // The channel is captured by reference, so each call sees the fields set since the last one.
    // Every step yields a new key; a repeated key could be answered from the cache, and back()
    // would then show an older request.
    const auto askedFor = [&] {
        runTask(f.live().getChannelGuide(f.server, channel, kDay, std::nullopt));
        return f.requestsTo(kGridPath).back().param("channelGridKey");
    };
    channel.channelIdentifier = QStringLiteral("5.1");
    EXPECT_EQ(askedFor(), "5.1");
    channel.key = QStringLiteral("/k/5");
    EXPECT_EQ(askedFor(), "/k/5");
    channel.channelGridKey = QStringLiteral("grid-5");
    EXPECT_EQ(askedFor(), "grid-5");

    PlexChannel keyless;
    keyless.title = QStringLiteral("Nameless");
    EXPECT_TRUE(runTask(f.live().getChannelGuide(f.server, keyless, kDay, std::nullopt)).empty());
    // Still the three requests from above: a channel with no key of any kind is refused before
    // anything is sent.
    EXPECT_EQ(f.gridRequests(), 3u);
    EXPECT_EQ(f.linesWith(QStringLiteral("[PlexService] loadChannelGuide: missing guide key for Nameless ()")), 1);
}

TEST(PlexLiveTvGuide, TheDateIsTheDayInTheTimesOwnZone)
{
    const QDateTime utc(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(PlexLiveTvClient::guideDateText(utc), QStringLiteral("2024-03-05"));
    // 23:30 UTC is 01:30 on the next day at two hours east, so the same instant gives a different
    // guide date.
    EXPECT_EQ(PlexLiveTvClient::guideDateText(utc.toOffsetFromUtc(2 * 3600)), QStringLiteral("2024-03-06"));
}

struct TimeCase {
    const char* name;
    // The entry is parsed as it stands, so a case can use whichever field names and value types it
    // needs.
    Json entry;
    const char* beginsAt;  // ISO-8601, UTC
    const char* endsAt;
};

class PlexLiveTvProgramTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(PlexLiveTvProgramTimes, Read)
{
    const PlexProgram read = PlexProgram::fromJson(GetParam().entry);
    // Comparing the full text checks the zone as well as the instant, since the trailing Z appears
    // for UTC times.
    EXPECT_EQ(read.beginsAt.toString(Qt::ISODateWithMs).toStdString(), GetParam().beginsAt);
    EXPECT_EQ(read.endsAt.toString(Qt::ISODateWithMs).toStdString(), GetParam().endsAt);
}

// 3600000 is taken as seconds, which is 41 days and 16 hours, hence 11 February at 16:00.
// 1700000000500 is taken as milliseconds. A missing end becomes the start plus 30 minutes, and a
// missing start becomes the epoch. The duration is in milliseconds and may be a string: "3600000"
// adds one hour.
INSTANTIATE_TEST_SUITE_P(
    Entries, PlexLiveTvProgramTimes,
    testing::Values(TimeCase{"Seconds", Json{{"start", 3600}, {"end", 5400}}, "1970-01-01T01:00:00.000Z",
                             "1970-01-01T01:30:00.000Z"},
                    TimeCase{"MillisecondsBelowTheLimitAreSeconds", Json{{"start", 3600000}, {"end", 5400000}},
                             "1970-02-11T16:00:00.000Z", "1970-03-04T12:00:00.000Z"},
                    TimeCase{"AboveTheLimitAreMilliseconds", Json{{"startTime", 1700000000500LL}},
                             "2023-11-14T22:13:20.500Z", "2023-11-14T22:43:20.500Z"},
                    TimeCase{"RealSeconds", Json{{"start", 1.25}, {"end", "2024-01-01T10:00:00+02:00"}},
                             "1970-01-01T00:00:01.250Z", "2024-01-01T08:00:00.000Z"},
                    TimeCase{"MediaStartAndDuration",
                             Json{{"Media", Json::array({Json{{"beginsAt", 1700000000}, {"duration", "3600000"}}})}},
                             "2023-11-14T22:13:20.000Z", "2023-11-14T23:13:20.000Z"},
                    TimeCase{"NoTime", Json{{"title", "x"}}, "1970-01-01T00:00:00.000Z", "1970-01-01T00:30:00.000Z"}),
    korvid::test::CaseName());

TEST(PlexLiveTvProgramTimes, ANumberBeyondTimeFailsTheEntry)
{
    // 1e300 is a valid JSON number but fits no 64-bit time, so it must be rejected rather than
    // converted.
    EXPECT_THROW(PlexProgram::fromJson(Json{{"start", 1e300}}), FormatError);
}

}  // namespace
}  // namespace korvid::plex::test
