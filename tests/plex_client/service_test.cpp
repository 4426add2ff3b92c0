/*
 * Covers the service from its start to its choice of a connection. Bootstrapping settles the
 * client identifier and the headers that describe the client, and the save methods keep the last
 * selections in preferences. The choice of a connection is tested in two layers: chooseConnection
 * as a pure function over measured times, and findFastestConnection as a race against real
 * loopback servers. The race runs on virtual time, so its timeout passes only when the test moves
 * the clock.
 */
#include "app/plex_client/connection_choice.h"
#include "app/plex_client/plex_service.h"
#include "tests/plex_client/plex_fixture.h"
#include "tests/support/case_names.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

const QString kClientIdKey = QStringLiteral("plex.client.identifier");

TEST(PlexServiceBootstrap, KeepsOneClientIdentifierAndReplacesAStoredEmptyOne)
{
    PlexFixture f;
    // The key exists but holds an empty string. That must count as having no identifier, or the
    // client would go on identifying itself with nothing.
    f.prefs.setString(kClientIdKey, QString());
    const auto first = PlexService::bootstrap(f.context());
    const QString made = f.prefs.getString(kClientIdKey);
    // The replacement is a random, version 4 UUID.
    EXPECT_EQ(QUuid::fromString(made).version(), QUuid::Random);
    // The second bootstrap shares the preferences and must take over the identifier just made,
    // even though it is given another identity.
    const auto second = PlexService::bootstrap(
        f.context(),
        PlexIdentity{QStringLiteral("Korvid"), QStringLiteral("2.0"), QStringLiteral("Den"), QStringLiteral("linux")});
    EXPECT_EQ(f.prefs.getString(kClientIdKey), made);

    // Without an identity the headers describe a Mac. With one, its platform name is made readable
    // first, so linux appears as Linux in the product, and its version 2.0 is sent as the platform
    // version.
    const PlexHeaders defaults = first->httpClient().buildHeaders();
    EXPECT_EQ(*defaults.find(QStringLiteral("X-Plex-Product")), QStringLiteral("Korvid for Mac"));
    EXPECT_EQ(*defaults.find(QStringLiteral("X-Plex-Device")), QStringLiteral("Mac Device"));
    EXPECT_EQ(*defaults.find(QStringLiteral("X-Plex-Client-Identifier")), made);
    const PlexHeaders named = second->httpClient().buildHeaders();
    EXPECT_EQ(*named.find(QStringLiteral("X-Plex-Product")), QStringLiteral("Korvid for Linux"));
    EXPECT_EQ(*named.find(QStringLiteral("X-Plex-Device-Name")), QStringLiteral("Den"));
    EXPECT_EQ(*named.find(QStringLiteral("X-Plex-Platform-Version")), QStringLiteral("2.0"));
}

struct PlatformCase {
    const char* name;
    QString given;
    QString shown;
};

class HumanizedPlatform : public testing::TestWithParam<PlatformCase> {};

TEST_P(HumanizedPlatform, Names)
{
    EXPECT_EQ(humanizePlatform(GetParam().given), GetParam().shown);
}

// Known platforms are found regardless of case, as TVOS shows. An unknown name only has its first
// letter raised, so freebsd becomes Freebsd and Glaze stays as it is. An empty name reads as
// Unknown.
INSTANTIATE_TEST_SUITE_P(Names, HumanizedPlatform,
                         testing::Values(PlatformCase{"Empty", QString(), QStringLiteral("Unknown")},
                                         PlatformCase{"MacOS", QStringLiteral("MacOS"), QStringLiteral("Mac")},
                                         PlatformCase{"Freebsd", QStringLiteral("freebsd"), QStringLiteral("Freebsd")},
                                         PlatformCase{"Glaze", QStringLiteral("Glaze"), QStringLiteral("Glaze")},
                                         PlatformCase{"Linux", QStringLiteral("linux"), QStringLiteral("Linux")},
                                         PlatformCase{"Tvos", QStringLiteral("TVOS"), QStringLiteral("Apple TV")}),
                         korvid::test::CaseName());

TEST(PlexServicePreferences, EmptyValuesRemoveTheirKeys)
{
    PlexFixture f;
    const auto service = PlexService::bootstrap(f.context());
    service->saveServerConnection(QStringLiteral("s1"), QStringLiteral("https://h.example:32400"));
    service->saveLastServerId(QStringLiteral("s1"));
    EXPECT_EQ(service->getSavedConnectionUri(QStringLiteral("s1")), QStringLiteral("https://h.example:32400"));
    EXPECT_EQ(service->getLastServerId(), QStringLiteral("s1"));
    // Saving an empty value deletes the key, so a later read finds nothing instead of an empty
    // address. Each server has its own key, which ends in its id.
    service->saveServerConnection(QStringLiteral("s1"), QString());
    service->saveLastServerId(QString());
    EXPECT_FALSE(f.prefs.contains(QStringLiteral("plex.connection.s1")));
    EXPECT_FALSE(f.prefs.contains(QStringLiteral("plex.selected.server")));
    f.prefs.setString(QStringLiteral("plex.selected.section"), QStringLiteral("3"));
    // Called without an argument, this clears the stored section, and the getter then returns an
    // empty optional.
    service->saveLastSectionId();
    EXPECT_FALSE(service->getLastSectionId());
}

ConnectionTiming timing(const char* uri, qint64 ms, bool local = false, bool relay = false)
{
    return ConnectionTiming{connectionAt(QString::fromUtf8(uri), local, relay), ms};
}

struct ChoiceCase {
    const char* name;
    std::vector<ConnectionTiming> answered;
    const char* chosen;  // "" for none
    // Not compared when nothing is expected to be chosen, so the value in that row has no effect.
    ConnectionKind kind;
};

class FastestChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(FastestChoice, Picks)
{
    // The second argument is the host suffix that marks a relay even when the connection is not
    // flagged as one.
    const std::optional<ConnectionChoice> choice =
        chooseConnection(GetParam().answered, QStringLiteral("relay.example"));
    // Tests the first character: an empty string begins with its terminating zero.
    if (!*GetParam().chosen) {
        EXPECT_FALSE(choice);
        return;
    }
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->timing.connection.uri, QUrl(QString::fromUtf8(GetParam().chosen)));
    EXPECT_EQ(choice->kind, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Timings, FastestChoice,
    testing::Values(
        ChoiceCase{"NothingAnswered", {}, "", ConnectionKind::local},
        ChoiceCase{"LocalWithin200",
                   {timing("https://203.0.113.5:1", 20), timing("http://192.168.1.2:32400", 150)},
                   "http://192.168.1.2:32400",
                   ConnectionKind::local},
        ChoiceCase{"LocalTooSlow",
                   {timing("https://203.0.113.5:1", 20), timing("http://192.168.1.2:32400", 250)},
                   "https://203.0.113.5:1",
                   ConnectionKind::remote},
        ChoiceCase{"RelayWhenLocalFarBehind",
                   {timing("https://1-2-3-4.abc.relay.example:8443", 10), timing("http://10.0.0.5:32400", 410)},
                   "https://1-2-3-4.abc.relay.example:8443",
                   ConnectionKind::relay},
        ChoiceCase{"FlaggedLocalHostName",
                   {timing("https://nas.example:1", 50, true), timing("https://203.0.113.5:1", 0)},
                   "https://nas.example:1",
                   ConnectionKind::local},
        ChoiceCase{"TenInAHostNameIsNotLocal",
                   {timing("https://host10.example:1", 0), timing("https://203.0.113.5:1", 300)},
                   "https://host10.example:1",
                   ConnectionKind::remote},
        ChoiceCase{"SecureRelayBeforePlainRemote",
                   {timing("http://203.0.113.5:32400", 5), timing("https://relay.host:443", 90, false, true)},
                   "https://relay.host:443",
                   ConnectionKind::relay},
        ChoiceCase{"PlainRemoteWithoutASecureRelay",
                   {timing("http://203.0.113.5:32400", 5), timing("http://relay.host:80", 1, false, true)},
                   "http://203.0.113.5:32400",
                   ConnectionKind::remote}),
    korvid::test::CaseName());

TEST(PlexConnectionRace, TestsAllAtOnceAndAHangingOneDropsOutAfterFiveSeconds)
{
    PlexFixture f;
    f.prefs.setString(kAccountTokenKey, QStringLiteral("account-token"));
    auto service = PlexService::bootstrap(f.context());
    std::vector<std::unique_ptr<peers::PlexMediaServer>> servers;
    PlexServer office;
    office.owned = true;
    // A reference into office, so the servers added in the loop below become its connections.
    std::vector<PlexConnection>& connections = office.connections;
    for (const char* host : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        servers.push_back(std::make_unique<peers::PlexMediaServer>());
        servers.back()->start(host);
        // The first is a plain address not flagged local; the others are flagged local.
        connections.push_back(connectionAt(QString::fromStdString(servers.back()->baseUrl()), !connections.empty()));
    }
    // Set before the race starts, so that the first request to this server already hangs.
    servers[0]->setFaults("/identity", hanging());

    Pending<std::optional<PlexConnection>> race(service->findFastestConnection(office));
    // Waits for three results and for the hanging request to arrive. Moving the clock any earlier
    // could time out connections that were about to answer.
    ASSERT_TRUE(waitUntil([&] {
        return f.lines.filter(QStringLiteral("[PlexService] Connection test: ")).size() == 3 &&
               servers[0]->countRequests("/identity") == 1;
    }));
    // The answers are in; the hanging connection holds the race until its five seconds are up.
    EXPECT_FALSE(race.done);
    f.clock.advance(PlexService::kConnectionTestTimeoutMs);
    // The clock has jumped, but the coroutine still needs the event loop to run before it can
    // finish.
    ASSERT_TRUE(waitUntil([&] { return race.done; }));
    ASSERT_FALSE(race.error);
    // The result is an optional inside an optional: the outer one says that the race returned, the
    // inner one that it found a connection.
    ASSERT_TRUE(*race.result);
    // Three local connections answered before the clock moved, and the first of them in the list
    // is taken.
    EXPECT_EQ((*race.result)->uri.toString().toStdString(), connections[1].uri.toString().toStdString());
    // The token rule holds during the race as well: the plain connection without the local flag is
    // tested without a token, the flagged one with it. The test requests also leave out the
    // product header.
    EXPECT_EQ(servers[0]->requests().back().header("X-Plex-Token"), "");
    EXPECT_EQ(servers[1]->requests().back().header("X-Plex-Token"), "account-token");
    EXPECT_EQ(servers[1]->requests().back().header("Accept"), "application/json");
    EXPECT_EQ(servers[1]->requests().back().header("X-Plex-Product"), "");
    EXPECT_EQ(f.lines.filter(QStringLiteral("Connection test failed")).size(), 1);
    EXPECT_EQ(f.lines.filter(QStringLiteral("[PlexService] Selected LOCAL connection")).size(), 1);
    // The service goes first, so that its client closes its connections before the servers are
    // stopped.
    service.reset();
    for (auto& server : servers)
        server->stop();
}

}  // namespace
}  // namespace korvid::plex::test
