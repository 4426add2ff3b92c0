/*
 * Covers how the live TV client finds a server's DVRs and lists their channels. Endpoints exist
 * under a short and a long path; the host decides which is asked first, and only a 404 leads on to
 * the other. A channel listing first gets the DVR list, which is cached, picks a DVR, reads its
 * channels and fills gaps from the guide lineup. The tests set replies or faults on the media
 * peer, run the client, and check results, logged lines and how often each path was asked. Smaller
 * suites read flags and channel entries directly from JSON.
 */
#include "app/plex_client/live_tv_location.h"
#include "app/plex_client/live_tv_values.h"
#include "app/plex_client/plex_errors.h"
#include "tests/plex_client/live_tv_fixture.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

using Json = korvid::Json;

// Builds the address as the client reports it, for the fixture's default host 127.0.0.1. It would
// not match for a fixture made with another host name.
std::string uriOf(const LiveTvFixture& f, const char* path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(f.media.port()).arg(QLatin1String(path)).toStdString();
}

// An empty address gives a server without any connection, which the path test uses as its last
// case.
PlexServer serverAt(const QString& uri)
{
    PlexServer server;
    if (!uri.isEmpty())
        server.connections = {connectionAt(uri)};
    return server;
}

// A numeric address and a host under the relay domain choose the short paths; an ordinary host
// name does not, and neither does a server without connections. The relay domain is passed in, so
// the second case depends on that argument matching the end of its host.
TEST(PlexLiveTvPaths, NumericAndRelayHostsPreferTheShortPaths)
{
    const QString relay = QStringLiteral("relay.example");
    EXPECT_TRUE(preferShortPaths(serverAt(QStringLiteral("http://192.168.1.20:32400")), relay));
    EXPECT_TRUE(preferShortPaths(serverAt(QStringLiteral("https://1-2-3-4.abc.relay.example:443")), relay));
    EXPECT_FALSE(preferShortPaths(serverAt(QStringLiteral("http://nas.local:32400")), relay));
    EXPECT_FALSE(preferShortPaths(serverAt({}), relay));
}

struct DvrPathCase {
    const char* name;
    int shortStatus;  // 0: serves
    int longStatus;
    std::optional<int> failure;               // the endpoint error's status, none when the list arrives
    std::vector<const char*> attemptedPaths;  // in the error, in order
    // Counts both paths together, so a needless second attempt shows up even when the result is
    // right.
    std::size_t dvrRequests;
};

class PlexLiveTvDvrPaths : public testing::TestWithParam<DvrPathCase> {};

TEST_P(PlexLiveTvDvrPaths, FallBackOnlyAfterA404)
{
    const DvrPathCase& row = GetParam();
    LiveTvFixture f;  // 127.0.0.1: the short path first
    if (row.shortStatus)
        f.media.setFaults(kDvrPath, answering(row.shortStatus));
    if (row.longStatus)
        f.media.setFaults(kLongDvrPath, answering(row.longStatus));
    // Pending keeps either the result or the error, so the request counts can be checked before
    // the test splits into success and failure.
    Pending<std::vector<PlexDvr>> listing(f.live().listDvrs(f.server));
    ASSERT_TRUE(waitUntil([&] { return listing.done; }));
    EXPECT_EQ(f.requestsTo(kDvrPath).size() + f.requestsTo(kLongDvrPath).size(), row.dvrRequests);
    if (!row.failure) {
        ASSERT_TRUE(listing.result);
        ASSERT_EQ(listing.result->size(), 1u);
        EXPECT_EQ(listing.result->front().uuid, QStringLiteral("dvr-1"));
        return;
    }
    const auto error = errorOf<PlexLiveTvEndpointException>(listing);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, *row.failure);
    EXPECT_EQ(error->message, QStringLiteral("Live TV GET failed"));
    // The error lists the full addresses in the order they were tried. They are compared exactly
    // and without a query, so request parameters must not appear in them.
    QStringList expected;
    for (const char* path : row.attemptedPaths)
        expected << QString::fromStdString(uriOf(f, path));
    EXPECT_EQ(error->attempted, expected);
    // The character between status and addresses is an en dash; a plain hyphen in the message
    // would fail here.
    EXPECT_TRUE(
        QString::fromUtf8(error->what()).contains(QStringLiteral("(status %1) \u2013 attempted ").arg(*row.failure)));
}

// Only a 404 moves on to the other path. With 500 on the short path the long one would have served
// the list, yet it is not asked: one request, and the error names one address. With 404 on both,
// the error names both.
INSTANTIATE_TEST_SUITE_P(Statuses, PlexLiveTvDvrPaths,
                         testing::Values(DvrPathCase{"ShortServes", 0, 0, std::nullopt, {}, 1},
                                         DvrPathCase{"ShortMissingLongServes", 404, 0, std::nullopt, {}, 2},
                                         DvrPathCase{"FirstAnswers500", 500, 0, 500, {kDvrPath}, 1},
                                         DvrPathCase{"BothAnswer404", 404, 404, 404, {kDvrPath, kLongDvrPath}, 2}),
                         korvid::test::CaseName());

TEST(PlexLiveTvDvrs, AHostNameAsksTheLongPathFirst)
{
    LiveTvFixture f(QStringLiteral("localhost"));
    runTask(f.live().listDvrs(f.server));
    ASSERT_EQ(f.requestsTo(kLongDvrPath).size(), 1u);
    EXPECT_TRUE(f.requestsTo(kDvrPath).empty());
}

// The root reply is enough to tell that live TV is off, so the DVR path is not asked at all. The
// second round has to throw the same exception from what the client remembers, which is why the
// root is requested only once.
TEST(PlexLiveTvDvrs, LiveTvOffIsReportedOnceAndTheRootNotAskedAgain)
{
    LiveTvFixture f;
    f.media.setReply("/", R"({"MediaContainer":{"allowTuners":"1","Directory":[{"key":"LiveTV"}]}})");
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto error = errorOf<PlexLiveTvDisabledException>(f.live().listDvrs(f.server));
        ASSERT_TRUE(error);
        // This status is set by the client. The peer answers the root without a fault, and no DVR
        // request was made that could have been refused.
        EXPECT_EQ(error->statusCode, 403);
        EXPECT_EQ(error->capabilities, (LiveTvCapabilities{false, true}));
        EXPECT_EQ(error->message, QStringLiteral("Live TV/DVR is not enabled on that server"));
    }
    EXPECT_EQ(f.requestsTo("/").size(), 1u);
    EXPECT_TRUE(f.requestsTo(kDvrPath).empty());
}

// Four entries give two DVRs. The first takes its id from machineIdentifier and its name from
// device. The second has a name and a key but no id and is dropped without a log line. The third
// has a number as device and is skipped with one. The last has no name, so it becomes "Plex DVR",
// and its numeric key 3 is kept as the text "3".
TEST(PlexLiveTvDvrs, EntriesWithoutAnIdAreDroppedAndABadlyTypedOneSkipped)
{
    LiveTvFixture f;
    f.setDvrs(Json{{"MediaContainer",
                    {{"Dvr", Json::array({Json{{"machineIdentifier", "abc"}, {"device", "HDHR"}},
                                          Json{{"name", "No id"}, {"key", "9"}}, Json{{"uuid", "typed"}, {"device", 5}},
                                          Json{{"uuid", "u3"}, {"key", 3}, {"epgIdentifier", kEpg}}})}}}}
                  .dump());
    const std::vector<PlexDvr> dvrs = runTask(f.live().listDvrs(f.server));
    ASSERT_EQ(dvrs.size(), 2u);
    EXPECT_EQ(dvrs[0], (PlexDvr{QStringLiteral("abc"), QStringLiteral("HDHR"), std::nullopt, std::nullopt}));
    EXPECT_EQ(dvrs[1], (PlexDvr{QStringLiteral("u3"), QStringLiteral("Plex DVR"), QStringLiteral("3"),
                                QString::fromLatin1(kEpg)}));
    EXPECT_EQ(f.linesWith(QStringLiteral("listDvrs: skipped a DVR entry")), 1);
}

// Two failures with different types: an empty DVR list is a missing item, while a DVR that exists
// but has no key is a live TV error naming that DVR. Channels are requested by the key, so an id
// alone is not enough.
TEST(PlexLiveTvDvrs, ADvrIsRequiredAndItsKeyToo)
{
    LiveTvFixture f;
    f.setDvrs(R"({"MediaContainer":{"Dvr":[]}})");
    const auto none = errorOf<PlexMissingItemException>(f.live().listChannels(f.server, std::nullopt, false));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->message, QStringLiteral("No Plex DVR tuners available for this server"));

    // A second fixture brings a client that has not yet cached a DVR list, so the first half
    // cannot influence this one.
    LiveTvFixture keyless;
    keyless.setDvrs(R"({"MediaContainer":{"Dvr":[{"uuid":"abc","name":"HDHR"}]}})");
    const auto error = errorOf<PlexLiveTvError>(keyless.live().listChannels(keyless.server, std::nullopt, false));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QStringLiteral("DVR key not found for DVR HDHR"));
}

// An unknown id does not fail: "zzz" falls back to the first DVR. The two channel lists have
// different lengths, 1 and 2, so the size of the result shows which DVR was used.
TEST(PlexLiveTvDvrs, AnUnknownDvrIsTheFirstAndTheListIsKeptFiveMinutes)
{
    LiveTvFixture f;
    f.setDvrs(Json{{"MediaContainer",
                    {{"Dvr", Json::array({Json{{"uuid", "a"}, {"key", "1"}}, Json{{"uuid", "b"}, {"key", "2"}}})}}}}
                  .dump());
    f.media.setReply("/livetv/dvrs/1/channels", PlexLiveTvRoutes::channelsJson(1));
    f.media.setReply("/livetv/dvrs/2/channels", PlexLiveTvRoutes::channelsJson(2));
    EXPECT_EQ(runTask(f.live().listChannels(f.server, QStringLiteral("zzz"), false)).size(), 1u);
    EXPECT_EQ(runTask(f.live().listChannels(f.server, QStringLiteral("b"), false)).size(), 2u);
    // The cache limit is inclusive. At an age of exactly kDvrCacheMs the list is still used and
    // the count stays at one; a second later it is fetched again.
    f.clock.advance(PlexLiveTvClient::kDvrCacheMs);
    runTask(f.live().listChannels(f.server, std::nullopt, false));
    EXPECT_EQ(f.requestsTo(kDvrPath).size(), 1u);
    f.clock.advance(1000);
    runTask(f.live().listChannels(f.server, std::nullopt, false));
    EXPECT_EQ(f.requestsTo(kDvrPath).size(), 2u);
}

// Text and numbers follow different rules. A number is true when it is not zero, so 2 is true and
// 0.0 is false, but the text "2" is not a known word for yes and is false. Letter case does not
// matter for "Yes", and an absent field, passed as a null pointer, is false.
TEST(PlexLiveTvValues, FlagsReadTheWaysServersWriteThem)
{
    using live_values::parseBool;
    const Json yes = "Yes", two = "2", twoNumber = 2, zero = 0.0;
    EXPECT_TRUE(parseBool(&yes));
    EXPECT_FALSE(parseBool(&two));
    EXPECT_TRUE(parseBool(&twoNumber));
    EXPECT_FALSE(parseBool(&zero));
    EXPECT_FALSE(parseBool(nullptr));
}

// Each row states every field that is compared, including those the entry leaves out, so a default
// that changes shows up in several rows.
struct ChannelCase {
    const char* name;
    Json entry;
    QString id;
    QString channelIdentifier;
    QString title;
    std::optional<QString> number;
    bool enabled;
    std::optional<qint64> timeshiftSeconds;
};

class PlexLiveTvChannelRows : public testing::TestWithParam<ChannelCase> {};

TEST_P(PlexLiveTvChannelRows, Read)
{
    const ChannelCase& row = GetParam();
    const PlexChannel channel = PlexChannel::fromJson(row.entry);
    EXPECT_EQ(channel.id, row.id);
    EXPECT_EQ(channel.channelIdentifier, row.channelIdentifier);
    EXPECT_EQ(channel.title, row.title);
    EXPECT_EQ(channel.number, row.number);
    EXPECT_EQ(channel.enabled, row.enabled);
    EXPECT_EQ(channel.timeshiftSeconds, row.timeshiftSeconds);
}

const QString k7 = QStringLiteral("7");

// A lone channel number supplies id, identifier, number and the title "Channel 7". A channel is
// enabled unless told otherwise, and "enabled" decides whenever it is present; "disabled" counts
// only without it. Likewise "timeshift" hides archiveLength even when it is unreadable: "x" next
// to an archive length of 60 gives no value, not 60.
INSTANTIATE_TEST_SUITE_P(
    Entries, PlexLiveTvChannelRows,
    testing::Values(
        ChannelCase{"NumberOnly", Json{{"channelNumber", 7}}, k7, k7, QStringLiteral("Channel 7"), k7, true, {}},
        ChannelCase{"Empty", Json::object(), {}, {}, {}, std::nullopt, true, {}},
        ChannelCase{"EnabledZeroDisabledOne", Json{{"enabled", "0"}, {"disabled", "1"}}, {}, {}, {}, {}, false, {}},
        ChannelCase{"EnabledFalseAlone", Json{{"enabled", false}}, {}, {}, {}, {}, false, {}},
        ChannelCase{"EnabledDecidesOverDisabled", Json{{"enabled", "1"}, {"disabled", true}}, {}, {}, {}, {}, true, {}},
        ChannelCase{"DisabledAlone", Json{{"disabled", "yes"}}, {}, {}, {}, {}, false, {}},
        ChannelCase{"TimeshiftText", Json{{"timeshift", "3600"}}, {}, {}, {}, {}, true, 3600},
        ChannelCase{"TimeshiftNotANumber", Json{{"timeshift", "x"}, {"archiveLength", 60}}, {}, {}, {}, {}, true, {}}),
    korvid::test::CaseName());

// Serves two overlapping lists: the guide lineup and the DVR's own channels. They share only 5.1,
// so that is the one channel the lineup can complete.
struct ChannelsFixture : LiveTvFixture {
    ChannelsFixture()
    {
        // The identifier appears twice with different pictures, to show that the first entry wins.
        media.setReply(
            std::string("/") + kEpg + "/lineups/dvr/channels",
            Json{{"MediaContainer",
                  {{"Channel", Json::array({Json{{"channelIdentifier", "5.1"}, {"thumb", "/first.png"}, {"title", "A"}},
                                            Json{{"channelIdentifier", "5.1"}, {"thumb", "/second.png"}}})}}}}
                .dump());
        // Each entry has its own role: 5.1 has a title but no picture, 6.1 is disabled, 7.1 has a
        // number as key and cannot be read, and 8.1 carries nothing but its identifier and is not
        // in the lineup.
        media.setReply(
            "/livetv/dvrs/1/channels",
            Json{{"MediaContainer",
                  {{"Channel", Json::array({Json{{"channelIdentifier", "5.1"}, {"title", "B"}, {"key", "k5"}},
                                            Json{{"channelIdentifier", "6.1"}, {"enabled", "0"}},
                                            Json{{"channelIdentifier", "7.1"}, {"key", 7}},
                                            Json{{"channelIdentifier", "8.1"}}})}}}}
                .dump());
    }

    // Lists with the first DVR and returns only the identifiers, which is enough to see which
    // channels were let through.
    QStringList identifiers(bool includeDisabled)
    {
        QStringList found;
        for (const PlexChannel& channel : runTask(live().listChannels(server, std::nullopt, includeDisabled)))
            found << channel.channelIdentifier;
        return found;
    }
};

TEST(PlexLiveTvChannels, TheLineupFillsInWhatTheServerLeavesOut)
{
    ChannelsFixture f;
    const std::vector<PlexChannel> channels = runTask(f.live().listChannels(f.server, std::nullopt, false));
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0].title, QStringLiteral("B"));
    EXPECT_EQ(channels[0].thumb, QStringLiteral("/first.png"));
    EXPECT_EQ(channels[0].key, QStringLiteral("k5"));
    EXPECT_EQ(channels[1].channelIdentifier, QStringLiteral("8.1"));
    // 8.1 has no lineup entry, so its picture stays unset; the channel is still listed.
    EXPECT_FALSE(channels[1].thumb);
    // The position in the message counts from zero, so channel 2 is the third entry, 7.1.
    EXPECT_EQ(f.linesWith(QStringLiteral("ERROR parsing channel 2")), 1);
    // Asking for disabled channels brings back 6.1 but not 7.1, which was lost in reading and not
    // filtered out.
    EXPECT_EQ(f.identifiers(true), (QStringList{QStringLiteral("5.1"), QStringLiteral("6.1"), QStringLiteral("8.1")}));
    // The lineup came once: the second listing took it from the cache.
    EXPECT_EQ(f.requestsTo(std::string("/") + kEpg + "/lineups/dvr/channels").size(), 1u);
    const peers::PeerRequest lineup = f.requestsTo(std::string("/") + kEpg + "/lineups/dvr/channels").front();
    // For the lineup the token and the client profile travel in the query. Accept is not among the
    // query parameters, which the empty value below confirms.
    EXPECT_EQ(lineup.param("X-Plex-Token"), "account-token");
    EXPECT_EQ(lineup.param("X-Plex-Client-Profile-Name"), "Plex Desktop");
    EXPECT_EQ(lineup.param("Accept"), "");
}

// The lineup only adds details, so its failure is logged and the listing goes on. The channels are
// the same two as with a working lineup, but 5.1 now has no picture.
TEST(PlexLiveTvChannels, AFailingLineupListsTheChannelsWithoutIt)
{
    ChannelsFixture f;
    f.media.setFaults(std::string("/") + kEpg + "/lineups/dvr/channels", answering(500));
    const std::vector<PlexChannel> channels = runTask(f.live().listChannels(f.server, std::nullopt, false));
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0].title, QStringLiteral("B"));
    EXPECT_FALSE(channels[0].thumb);
    EXPECT_EQ(f.linesWith(QStringLiteral("failed to fetch EPG overlay data, continuing")), 1);
}

// When neither channel path exists, the channels embedded in the DVR list are used. They are
// returned unfiltered: 2.1 is included although it is disabled and the call did not ask for
// disabled channels. Both paths must have been tried once before that.
TEST(PlexLiveTvChannels, MissingChannelPathsFallBackToTheDvrListingWithEveryChannel)
{
    LiveTvFixture f;
    f.setDvrs(Json{
        {"MediaContainer",
         {{"Dvr",
           Json::array({Json{{"uuid", "dvr-1"},
                             {"key", "1"},
                             {"Channel", Json::array({Json{{"channelIdentifier", "1.1"}},
                                                      Json{{"channelIdentifier", "2.1"}, {"enabled", false}}})}}})}}}}
                  .dump());
    const std::vector<PlexChannel> channels = runTask(f.live().listChannels(f.server, std::nullopt, false));
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[1].channelIdentifier, QStringLiteral("2.1"));
    EXPECT_EQ(f.requestsTo("/livetv/dvrs/1/channels").size(), 1u);
    EXPECT_EQ(f.requestsTo("/livetv/servers/server-1/dvrs/1/channels").size(), 1u);
    EXPECT_EQ(f.linesWith(QStringLiteral("falling back to /livetv/dvrs")), 1);
}

// A 503 means the path exists but is failing, so neither the long path nor the embedded list may
// cover it up. The status reaches the caller unchanged.
TEST(PlexLiveTvChannels, ANon404ChannelFailureReachesTheCaller)
{
    LiveTvFixture f;
    f.media.setFaults("/livetv/dvrs/1/channels", answering(503));
    const auto error = errorOf<PlexLiveTvEndpointException>(f.live().listChannels(f.server, std::nullopt, false));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, 503);
    EXPECT_TRUE(f.requestsTo("/livetv/servers/server-1/dvrs/1/channels").empty());
}

}  // namespace
}  // namespace korvid::plex::test
