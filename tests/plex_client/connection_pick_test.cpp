/*
 * Checks which of a server's connections pickPlexConnection chooses. A row lists connections in
 * the order the server offers them, may save an address through the service first, and names the
 * address that must come back. Read together, the rows fix one ranking: a saved address that is
 * still offered, then local secure, local plain, direct secure, relay secure, direct plain and
 * relay plain. Among equals the server's own order decides.
 */
#include "app/plex_client/connection_pick.h"
#include "app/plex_client/plex_service.h"
#include "tests/plex_client/plex_fixture.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

// Both flags default to false, so a row that gives only an address means a direct remote
// connection. {uri, true} is a local one and {uri, false, true} a relay.
struct Offered {
    const char* uri;
    bool local = false;
    bool relay = false;
};

struct PickCase {
    const char* name;
    std::vector<Offered> connections;
    // Saved before the pick when set; nullopt leaves the service without a choice, so the ranking
    // alone decides.
    std::optional<QString> stored;
    const char* expected;  // "-" for none
};

class ConnectionPick : public testing::TestWithParam<PickCase> {};

TEST_P(ConnectionPick, StoredElseTheAutomaticOrder)
{
    const PickCase& c = GetParam();
    PlexFixture f;
    const std::shared_ptr<PlexService> service = PlexService::bootstrap(f.context());
    PlexServer server;
    // The saved address is filed under this identifier. It has to equal the one passed to
    // saveServerConnection below, or the rows with a stored address would test nothing but the
    // ranking.
    server.clientIdentifier = QStringLiteral("s1");
    for (const Offered& offered : c.connections)
        server.connections.push_back(connectionAt(QString::fromUtf8(offered.uri), offered.local, offered.relay));
    if (c.stored)
        service->saveServerConnection(QStringLiteral("s1"), *c.stored);
    const std::optional<PlexConnection> picked = pickPlexConnection(*service, server);
    // An empty pick becomes "-", so the row without connections goes through the same comparison
    // as the others.
    EXPECT_EQ(picked ? picked->uri.toString().toStdString() : "-", c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ConnectionPick,
    testing::Values(
        PickCase{"LocalSecureFirst",
                 {{"http://192.168.1.4:32400", true}, {"https://192.168.1.4:32443", true}},
                 std::nullopt,
                 "https://192.168.1.4:32443"},
        PickCase{"LocalPlainBeforeRemoteSecure",
                 {{"https://remote.example:32400"}, {"http://192.168.1.4:32400", true}},
                 std::nullopt,
                 "http://192.168.1.4:32400"},
        PickCase{"DirectSecureBeforeRelaySecure",
                 {{"https://relay.example:443", false, true}, {"https://remote.example:32400"}},
                 std::nullopt,
                 "https://remote.example:32400"},
        // Over plain HTTP to a remote host the token may not travel, so the server would refuse every request.
        PickCase{"RelaySecureBeforeDirectPlain",
                 {{"http://203.0.113.5:32400"}, {"https://relay.example:443", false, true}},
                 std::nullopt,
                 "https://relay.example:443"},
        PickCase{"DirectPlainBeforeRelayPlain",
                 {{"http://relay.example:80", false, true}, {"http://203.0.113.5:32400"}},
                 std::nullopt,
                 "http://203.0.113.5:32400"},
        PickCase{"TheServersOrderAmongEquals",
                 {{"https://a.example:32400"}, {"https://b.example:32400"}},
                 std::nullopt,
                 "https://a.example:32400"},
        PickCase{"TheStoredAddressWins",
                 {{"http://192.168.1.4:32400", true}, {"https://remote.example:32400"}},
                 QStringLiteral("https://remote.example:32400"),
                 "https://remote.example:32400"},
        PickCase{"AStaleStoredAddressFallsBackToTheOrder",
                 {{"https://remote.example:32400"}, {"https://192.168.1.4:32400", true}},
                 QStringLiteral("https://gone.example:32400"),
                 "https://192.168.1.4:32400"},
        PickCase{"NoConnectionsNone", {}, std::nullopt, "-"}),
    korvid::test::CaseName());

}  // namespace
}  // namespace korvid::plex::test
