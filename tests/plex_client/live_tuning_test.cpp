/*
 * Checks how a channel is tuned and a recording scheduled, by running the client against the
 * fixture's media server and reading back the requests, log lines and resulting stream. A tune
 * posts to a DVR, takes its session from the reply or by polling, asks for a transcode decision
 * and then builds the stream address. Polling tests hold the task as pending and move the virtual
 * clock themselves, waiting for each announced wait before they advance. Table-driven tests cover
 * the lan or wan choice and the recording paths.
 */
#include "app/plex_client/live_tv_location.h"
#include "app/plex_client/plex_errors.h"
#include "tests/plex_client/live_tv_fixture.h"
#include "tests/support/case_names.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

using Json = korvid::Json;
using Routes = peers::PlexLiveTvRoutes;

const char* const kTunePath = "/livetv/dvrs/1/channels/ch-1/tune";

// Full decoding turns escaped slashes back, so a session path inside the query can be compared as
// plain text.
QString queryValue(const QUrl& uri, const char* name)
{
    return QUrlQuery(uri).queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

// The inherited constructor lets a test choose the host and whether the connection counts as
// local, which decides the location and token handling.
struct TuneFixture : LiveTvFixture {
    using LiveTvFixture::LiveTvFixture;

    // Without a DVR id the client picks the DVR itself.
    QCoro::Task<PlexStream> tune(std::optional<QString> dvrId = std::nullopt)
    {
        return live().playChannel(server, QStringLiteral("ch-1"), QStringLiteral("1.1"), std::move(dvrId));
    }
    // The sessions path also receives a request that carries no session id, so counting by path
    // alone would give one too many. Requests with an id are the polls that belong to a tune.
    std::vector<peers::PeerRequest> polls() const
    {
        std::vector<peers::PeerRequest> found;
        for (const peers::PeerRequest& request : requestsTo(kSessionsPath)) {
            if (!request.param("X-Plex-Session-Id").empty())
                found.push_back(request);
        }
        return found;
    }
    // A foreign session in the server's list belongs to someone else, so neither its user nor its
    // player may reach the log.
    void expectNoForeignNames() const
    {
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(QLatin1String(Routes::kForeignUser))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String(Routes::kForeignPlayer))) << line.toStdString();
        }
    }
};

TEST(PlexLiveTvTuning, ASessionInTheTuneReplyNeedsNoPoll)
{
    for (const auto reply : {Routes::TuneReply::sessionVideo, Routes::TuneReply::sessionSubscription}) {
        // A new fixture for each reply shape keeps the request counts below from adding up across
        // rounds.
        TuneFixture f;
        f.media.liveTv().setTuneReply(reply);
        const PlexStream stream = runTask(f.tune());
        const peers::PeerRequest tuned = f.requestsTo(kTunePath).at(0);
        EXPECT_EQ(tuned.method, "POST");
        // The server names the session after the id sent with the tune, so this match proves that
        // the stream uses the session from the reply.
        EXPECT_EQ(queryValue(stream.uri, "path").toStdString(),
                  "/livetv/sessions/tuned-" + tuned.param("X-Plex-Session-Id"));
        EXPECT_EQ(stream.uri.path(), QStringLiteral("/video/:/transcode/universal/start.m3u8"));
        EXPECT_EQ(queryValue(stream.uri, "protocol"), QStringLiteral("hls"));
        EXPECT_EQ(queryValue(stream.uri, "X-Plex-Client-Profile-Name"), QStringLiteral("tvOS"));
        EXPECT_EQ(queryValue(stream.uri, "X-Plex-Token"), QStringLiteral("account-token"));
        EXPECT_EQ(stream.sessionId.toStdString(), tuned.param("X-Plex-Playback-Session-Id"));
        EXPECT_FALSE(stream.headers.contains(QStringLiteral("X-Plex-Session-Id")));
        EXPECT_TRUE(f.requestsTo(kSessionsPath).empty());
        EXPECT_EQ(f.requestsTo(kDecisionPath).size(), 1u);
    }
}

TEST(PlexLiveTvTuning, PollsFromOneAndAHalfSecondsAndTakesOnlyThisTunesSession)
{
    for (const auto shape : {Routes::SessionShape::video, Routes::SessionShape::subscription}) {
        TuneFixture f;
        f.media.liveTv().setForeignSession(true);
        // The session shows up at the third poll, while the foreign one is listed too and has to
        // be passed over.
        f.media.liveTv().setSessionAfterPolls(3, shape);
        Pending<PlexStream> tuning(f.tune());
        // The clock may move only once the wait is announced; moved earlier, the time would pass
        // before the timer is set and the poll would come late.
        ASSERT_TRUE(waitUntil([&] { return f.announcedWaits().size() == 1; }));
        // One millisecond short of the first delay there must be no attempt, and the next
        // millisecond starts it. Together the two steps fix the delay exactly.
        f.clock.advance(PlexLiveTvClient::kFirstPollDelayMs - 1);
        EXPECT_EQ(f.linesWith(QStringLiteral("Polling attempt 1/10")), 0);
        f.clock.advance(1);
        EXPECT_EQ(f.linesWith(QStringLiteral("Polling attempt 1/10")), 1);
        f.advanceThroughWaits(tuning);
        ASSERT_TRUE(tuning.result) << (tuning.error ? "failed" : "");
        // After the first 1.5 s the waits restart at 1000 ms and grow by 250 ms, one before each
        // of the three polls.
        EXPECT_EQ(f.announcedWaits(), (std::vector<int>{1500, 1000, 1250}));
        const std::vector<peers::PeerRequest> polls = f.polls();
        ASSERT_EQ(polls.size(), 3u);
        const std::string session = f.requestsTo(kTunePath).at(0).param("X-Plex-Session-Id");
        EXPECT_EQ(polls[0].param("X-Plex-Session-Identifier"), session);
        EXPECT_FALSE(polls[0].param("X-Plex-Playback-Id").empty());
        // The "polled-" prefix tells a session found by polling from one given in the tune reply,
        // and the id ties it to this tune.
        EXPECT_EQ(queryValue(tuning.result->uri, "path").toStdString(), "/livetv/sessions/polled-" + session);
        f.expectNoForeignNames();
    }
}

TEST(PlexLiveTvTuning, NoSessionOfThisTuneIsAnErrorAndNoStream)
{
    TuneFixture f;
    // No session is set up for this tune, so the foreign one is all that the polls can find.
    f.media.liveTv().setForeignSession(true);
    Pending<PlexStream> tuning(f.tune());
    f.advanceThroughWaits(tuning);
    const auto error = errorOf<PlexLiveTvError>(tuning);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, PlexLiveTvClient::kNoSessionMessage);
    EXPECT_EQ(f.polls().size(), 10u);
    // The ten waits add up to 19.5 s, so here the attempts run out well before the 45-second
    // limit.
    EXPECT_EQ(f.announcedWaits(), (std::vector<int>{1500, 1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000}));
    // Ten polls and the one request without a session id.
    EXPECT_EQ(f.requestsTo(kSessionsPath).size(), 11u);
    // Without a session the client must stop: no decision is requested, and the channel's metadata
    // is not tried as another source.
    EXPECT_TRUE(f.requestsTo(kDecisionPath).empty());
    EXPECT_TRUE(f.requestsTo("/library/metadata/ch-1").empty());
    f.expectNoForeignNames();
}

TEST(PlexLiveTvTuning, PollsThatNeverAnswerFailAtFortyFiveSeconds)
{
    TuneFixture f;
    // Requests stay open without an answer, so each poll ends through the HTTP timeout until the
    // limit for the whole tune cuts in.
    f.media.setFaults(kSessionsPath, hanging());
    Pending<PlexStream> tuning(f.tune());
    // Keeps the virtual time spent so far, so that the last step can land exactly on the limit.
    // Every advance in this test must go through the lambda below, or the sum is wrong.
    qint64 elapsed = 0;
    const auto advance = [&](qint64 ms) {
        f.clock.advance(ms);
        elapsed += ms;
    };
    ASSERT_TRUE(waitUntil([&] { return f.announcedWaits().size() == 1; }));
    advance(1500);
    // Each round first waits until the poll has reached the server, then lets it time out, then
    // passes the wait announced next. Waits of 1500, 1000 and 1250 ms and two timeouts lie behind
    // when the third poll starts.
    for (std::size_t poll = 1; poll <= 2; ++poll) {
        ASSERT_TRUE(waitUntil([&] { return f.requestsTo(kSessionsPath).size() == poll; }));
        advance(PlexHttpClient::kTimeoutMs);
        ASSERT_TRUE(waitUntil([&] { return f.announcedWaits().size() == poll + 1; }));
        advance(f.announcedWaits().back());
    }
    ASSERT_TRUE(waitUntil([&] { return f.requestsTo(kSessionsPath).size() == 3; }));
    // Stops one millisecond before the limit while the third poll is open. The task must still be
    // running there and end with the next millisecond, before the poll's own timeout.
    advance(PlexLiveTvClient::kTuneLimitMs - elapsed - 1);
    EXPECT_FALSE(tuning.done);
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return tuning.done; }));
    const auto error = errorOf<PlexLiveTvError>(tuning);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, PlexLiveTvClient::kNoSessionMessage);
    f.media.stop();
}

TEST(PlexLiveTvTuning, ARefusedTuneNamesItsPath)
{
    TuneFixture f;
    f.media.setFaults(kTunePath, answering(500));
    const auto error = errorOf<PlexLiveTvError>(f.tune());
    ASSERT_TRUE(error);
    const QStringList parts = error->message.split(u'\n');
    // The message has four lines: the summary, the failed request with its cause, a blank line and
    // closing text that is not checked here. The exact count must hold before the parts are
    // indexed.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("Unable to tune to channel."));
    EXPECT_TRUE(
        parts[1].startsWith(QStringLiteral("POST /livetv/dvrs/1/channels/ch-1/tune failed: "
                                           "PlexApiException(statusCode: 500")))
        << parts[1].toStdString();
    EXPECT_EQ(parts[2], QString());
    EXPECT_TRUE(f.requestsTo(kSessionsPath).empty());
}

TEST(PlexLiveTvTuning, WithoutADvrIdTheFirstDvrOfAFreshListIsTuned)
{
    TuneFixture f;
    f.media.liveTv().setTuneReply(Routes::TuneReply::sessionVideo);
    // Each DVR has the same text as uuid and key, so the number in the tune path names the DVR
    // whichever field the client uses.
    const auto dvrs = [](const char* first, const char* second) {
        return Json{
            {"MediaContainer",
             {{"Dvr", Json::array({Json{{"uuid", first}, {"key", first}}, Json{{"uuid", second}, {"key", second}}})}}}}
            .dump();
    };
    f.setDvrs(dvrs("1", "2"));
    // Lets the client see the order 1, 2 before the server changes it to 2, 1. A tune working from
    // the earlier list would go to DVR 1.
    runTask(f.live().listDvrs(f.server));
    f.setDvrs(dvrs("2", "1"));
    runTask(f.tune());
    EXPECT_EQ(f.requestsTo("/livetv/dvrs/2/channels/ch-1/tune").size(), 1u);
    // An id given by the caller wins over the list order: DVR 2 is first, yet DVR 1 is tuned.
    runTask(f.tune(QStringLiteral("1")));
    EXPECT_EQ(f.requestsTo(kTunePath).size(), 1u);
}

TEST(PlexLiveTvTuning, AChannelIsTunedByItsKeyElseItsIdentifier)
{
    TuneFixture f;
    f.media.liveTv().setTuneReply(Routes::TuneReply::sessionVideo);
    PlexChannel channel;
    // With no key set, the identifier goes into the path and a warning is logged. Once the key is
    // set below, it takes over although the identifier is still there.
    channel.channelIdentifier = QStringLiteral("7.1");
    runTask(f.live().playChannel(f.server, channel, std::nullopt));
    EXPECT_EQ(f.requestsTo("/livetv/dvrs/1/channels/7.1/tune").size(), 1u);
    EXPECT_EQ(f.linesWith(QStringLiteral("[PlexService] WARNING: channel.key is null, using fallback: 7.1")), 1);
    channel.key = QStringLiteral("ch-1");
    runTask(f.live().playChannel(f.server, channel, std::nullopt));
    EXPECT_EQ(f.requestsTo(kTunePath).size(), 1u);
    EXPECT_EQ(f.linesWith(QStringLiteral("[PlexService] playChannel: using channelId=ch-1")), 1);
}

TEST(PlexLiveTvTuning, TwoTunesShareNoIdentifier)
{
    TuneFixture f;
    f.media.liveTv().setTuneReply(Routes::TuneReply::sessionVideo);
    // Both tunes use one client, the same channel and the same DVR, so equal ids could not be put
    // down to separate setups.
    const PlexStream first = runTask(f.tune());
    const PlexStream second = runTask(f.tune());
    const std::vector<peers::PeerRequest> tunes = f.requestsTo(kTunePath);
    ASSERT_EQ(tunes.size(), 2u);
    for (const char* id : {"X-Plex-Session-Id", "X-Plex-Playback-Session-Id", "X-Plex-Playback-Id"}) {
        // Two missing ids would be equal empty strings, so presence is checked first to make the
        // cause of a failure clear.
        EXPECT_FALSE(tunes[0].param(id).empty()) << id;
        EXPECT_NE(tunes[0].param(id), tunes[1].param(id)) << id;
    }
    EXPECT_NE(queryValue(first.uri, "session"), queryValue(second.uri, "session"));
    EXPECT_NE(first.sessionId, second.sessionId);
}

TEST(PlexLiveTvTuning, APlainRemoteConnectionCarriesNoTokenAnywhere)
{
    // The server is reached over plain HTTP on a connection flagged as not local, the case in
    // which the token must stay off the wire.
    TuneFixture f(QStringLiteral("127.0.0.1"), false);
    f.media.liveTv().setSessionAfterPolls(1);
    Pending<PlexStream> tuning(f.tune());
    f.advanceThroughWaits(tuning);
    ASSERT_TRUE(tuning.result);
    EXPECT_TRUE(queryValue(tuning.result->uri, "X-Plex-Token").isEmpty());
    EXPECT_FALSE(tuning.result->headers.contains(kTokenHeader));
    // Goes through everything sent, the DVR list and polls included, and looks in both query and
    // headers, as a token could travel in either.
    for (const peers::PeerRequest& request : f.media.requests()) {
        EXPECT_EQ(request.param("X-Plex-Token"), "") << request.path;
        EXPECT_EQ(request.header("X-Plex-Token"), "") << request.path;
    }
}

// One answer to the "lan" decision and what must follow from it: the location in the stream
// address and the number of decision requests made.
struct DecisionCase {
    const char* name;
    int lanStatus;
    const char* location;  // what the stream carries
    std::size_t decisions;
};

class PlexLiveTvDecision : public testing::TestWithParam<DecisionCase> {};

TEST_P(PlexLiveTvDecision, OnlyAClientErrorTriesTheOtherLocation)
{
    TuneFixture f(QStringLiteral("localhost"));  // a host name: "lan"
    f.media.liveTv().setTuneReply(Routes::TuneReply::sessionVideo);
    // Sets the answer for "lan" alone, so a second request for "wan" is not affected by the case's
    // status.
    f.media.liveTv().setDecisionStatus("lan", GetParam().lanStatus);
    const PlexStream stream = runTask(f.tune());
    EXPECT_EQ(queryValue(stream.uri, "location").toStdString(), GetParam().location);
    EXPECT_EQ(f.requestsTo(kDecisionPath).size(), GetParam().decisions);
    EXPECT_EQ(f.requestsTo(kDecisionPath).front().header("Accept"), "*/*");
}

// A 400 leads to a second decision and a "wan" stream. A 500 does not: the stream is still
// returned with "lan" after one request.
INSTANTIATE_TEST_SUITE_P(Statuses, PlexLiveTvDecision,
                         testing::Values(DecisionCase{"Accepted", 200, "lan", 1},
                                         DecisionCase{"BadRequest", 400, "wan", 2},
                                         DecisionCase{"ServerError", 500, "lan", 1}),
                         korvid::test::CaseName());

struct LocationCase {
    const char* name;
    const char* uri;
    const char* location;
};

class PlexLiveTvLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(PlexLiveTvLocation, FromThePreferredHost)
{
    PlexServer server;
    // An empty address stands for a server with no connections at all, not for a connection with
    // an empty address.
    if (*GetParam().uri)
        server.connections = {connectionAt(QString::fromLatin1(GetParam().uri))};
    EXPECT_EQ(computeLocation(server, QStringLiteral("relay.example")).toStdString(), GetParam().location);
}

// 172.20 lies in the private block 172.16 to 172.31 and gives "lan", while 172.32 lies just
// outside it. Loopback counts as "wan". Other host names give "lan", but one under the relay
// domain is "wan" even though it spells out a private address.
INSTANTIATE_TEST_SUITE_P(Hosts, PlexLiveTvLocation,
                         testing::Values(LocationCase{"TenNet", "http://10.1.2.3:32400", "lan"},
                                         LocationCase{"OneSevenTwoTwenty", "http://172.20.0.5:32400", "lan"},
                                         LocationCase{"OneNineTwo", "http://192.168.1.4:32400", "lan"},
                                         LocationCase{"PublicAddress", "http://8.8.8.8:32400", "wan"},
                                         LocationCase{"Loopback", "http://127.0.0.1:32400", "wan"},
                                         LocationCase{"OneSevenTwoThirtyTwo", "http://172.32.0.1:32400", "wan"},
                                         LocationCase{"Relay", "https://10-0-0-1.abc.relay.example:443", "wan"},
                                         LocationCase{"HostName", "http://nas.local:32400", "lan"},
                                         LocationCase{"NoConnection", "", "wan"}),
                         korvid::test::CaseName());

// A null id or rating key means that the programme lacks it; the expected path shows which of the
// two was used.
struct RecordingCase {
    const char* name;
    QString id;
    std::optional<QString> ratingKey;
    const char* programs;  // the path after the DVR
};

class PlexLiveTvRecordingPaths : public testing::TestWithParam<RecordingCase> {};

// Runs from 10:00 to 10:30 UTC on 1 January 2024, which is 1704103200 to 1704105000 in epoch
// seconds, the values expected in the request.
PlexProgram halfHour(QString id, std::optional<QString> ratingKey)
{
    PlexProgram made;
    made.id = std::move(id);
    made.ratingKey = std::move(ratingKey);
    made.channelIdentifier = QStringLiteral("5.1");
    made.beginsAt = QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC);
    made.endsAt = made.beginsAt.addSecs(1800);
    return made;
}

TEST_P(PlexLiveTvRecordingPaths, NameTheProgrammeByItsIdElseItsRatingKey)
{
    TuneFixture f;
    // The final true asks for the whole series and is sent as type "series"; false is sent as
    // "single".
    runTask(f.live().scheduleRecording(f.server, halfHour(GetParam().id, GetParam().ratingKey), std::nullopt, true));
    // The recording call is the last one sent, after any DVR lookup it needs, so back() picks it
    // out.
    const peers::PeerRequest sent = f.media.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, std::string("/livetv/servers/server-1/dvrs/1") + GetParam().programs);
    EXPECT_EQ(sent.param("channelIdentifier"), "5.1");
    EXPECT_EQ(sent.param("type"), "series");
    EXPECT_EQ(sent.param("start"), "1704103200");
    EXPECT_EQ(sent.param("end"), "1704105000");
}

// When both are present the id wins. With neither, the programme segment is left out entirely, so
// no empty segment or double slash appears.
INSTANTIATE_TEST_SUITE_P(
    Programmes, PlexLiveTvRecordingPaths,
    testing::Values(RecordingCase{"Id", QStringLiteral("p1"), QStringLiteral("9"), "/programs/p1/setRecording"},
                    RecordingCase{"RatingKeyOnly", QString(), QStringLiteral("123"), "/programs/123/setRecording"},
                    RecordingCase{"Neither", QString(), std::nullopt, "/programs/setRecording"}),
    korvid::test::CaseName());

TEST(PlexLiveTvRecording, OnlyA404OnTheLongPathTriesTheShortOne)
{
    const std::string longPath = "/livetv/servers/server-1/dvrs/1/programs/p1/setRecording";
    const std::string shortPath = "/livetv/dvrs/1/programs/p1/setRecording";
    TuneFixture f;
    // The short path has no fault set, so it can accept the recording after the long one answers
    // 404.
    f.media.setFaults(longPath, answering(404));
    EXPECT_TRUE(
        runTask(succeeded(f.live().scheduleRecording(f.server, halfHour(QStringLiteral("p1"), {}), {}, false))));
    ASSERT_EQ(f.requestsTo(shortPath).size(), 1u);
    EXPECT_EQ(f.requestsTo(shortPath).front().param("type"), "single");

    // Replaces the 404 on the long path. A 403 is a real refusal and must reach the caller with
    // its status.
    f.media.setFaults(longPath, answering(403));
    const auto error = errorOf<PlexApiException>(
        succeeded(f.live().scheduleRecording(f.server, halfHour(QStringLiteral("p1"), {}), {}, false)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, 403);
    // Still the one request from the first half, so the refusal was not retried on the short path.
    EXPECT_EQ(f.requestsTo(shortPath).size(), 1u);
}

}  // namespace
}  // namespace korvid::plex::test
