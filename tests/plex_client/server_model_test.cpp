/*
 * Checks the server model from its JSON to the address a request would use. Connections are parsed
 * into a PlexServer, bestUri picks one of them by preference, and buildServerUri joins a path and
 * query to it. A separate rule, mayCarryToken, decides whether a connection may be given a token.
 * The tests work on values alone and start no server, so the addresses in the tables are only
 * compared.
 */
#include "app/plex_client/connection_policy.h"
#include "app/plex_client/plex_errors.h"
#include "app/plex_client/plex_server.h"
#include "app/plex_client/server_uri.h"
#include "tests/plex_client/plex_fixture.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

PlexConnection connection(const char* uri, bool local = false, bool relay = false)
{
    return connectionAt(QString::fromUtf8(uri), local, relay);
}

// The name is fixed because the error for a server without connections quotes it.
PlexServer serverWith(std::vector<PlexConnection> connections)
{
    PlexServer server;
    server.name = QStringLiteral("Office");
    server.connections = std::move(connections);
    return server;
}

struct PreferredCase {
    const char* name;
    std::vector<PlexConnection> connections;
    const char* expected;
};

class PreferredConnection : public testing::TestWithParam<PreferredCase> {};

TEST_P(PreferredConnection, IsTheFirstByPreference)
{
    // bestUri returns an optional, and an empty one compares unequal to any address, so a missing
    // result fails here too.
    EXPECT_EQ(serverWith(GetParam().connections).bestUri(), QUrl(QString::fromUtf8(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(Servers, PreferredConnection,
                         testing::Values(PreferredCase{"SecureRemoteBeforePlainLocalAndSecureRelay",
                                                       {connection("http://192.168.1.2:32400", true),
                                                        connection("https://203.0.113.5:32400"),
                                                        connection("https://relay.example:443", false, true)},
                                                       "https://203.0.113.5:32400"},
                                         PreferredCase{"PlainLocalBeforePlainRelay",
                                                       {connection("http://198.51.100.1:80", false, true),
                                                        connection("http://192.168.1.2:32400", true)},
                                                       "http://192.168.1.2:32400"},
                                         PreferredCase{
                                             "EqualOnesKeepTheirOrder",
                                             {connection("https://a.example:1"), connection("https://b.example:2")},
                                             "https://a.example:1"}),
                         korvid::test::CaseName());

TEST(PlexServerModel, WithoutConnectionsThereIsNoAddress)
{
    const PlexServer server = serverWith({});
    // No connections gives an empty optional, while building an address from the same server
    // throws. Callers of buildServerUri therefore need no check of their own but must expect the
    // exception.
    EXPECT_FALSE(server.bestUri());
    try {
        buildServerUri(server, QStringLiteral("/identity"));
        FAIL() << "no exception";
    } catch (const PlexMissingConnectionException& error) {
        EXPECT_EQ(error.message, QStringLiteral("No connection available for Office"));
    }
}

// copyWith replaces the connection list and does not add to it. The pinned connection is a plain
// relay, which would lose to the https one if both were still present.
TEST(PlexServerModel, PinningOneConnectionMakesItPreferred)
{
    const PlexServer server =
        serverWith({connection("https://a.example:1")}).copyWith({connection("http://198.51.100.1:80", false, true)});
    EXPECT_EQ(server.bestUri(), QUrl(QStringLiteral("http://198.51.100.1:80")));
}

struct JoinCase {
    const char* name;
    const char* base;
    QString path;
    // Without a value, a query already in the base address is kept.
    std::optional<QueryPairs> query;
    const char* expected;
};

class ServerUriJoin : public testing::TestWithParam<JoinCase> {};

TEST_P(ServerUriJoin, JoinsPathsAndQuery)
{
    // The server has a single connection, so the preference order plays no part and the base is
    // known.
    const QUrl uri = buildServerUri(serverWith({connection(GetParam().base)}), GetParam().path, GetParam().query);
    EXPECT_EQ(uri.toString(QUrl::FullyEncoded).toStdString(), GetParam().expected);
}

// Exactly one slash joins base and path: /plex/ with /identity gives /plex/identity, and a base
// ending in a slash with library/sections gives /library/sections. Query values are form-encoded,
// so "a b&c" becomes a+b%26c, where the escaped ampersand cannot start a new parameter. A base of
// /?x=1 joined with /a and no query gives /a?x=1.
INSTANTIATE_TEST_SUITE_P(Paths, ServerUriJoin,
                         testing::Values(JoinCase{"SlashBaseRelativePath",
                                                  "https://h.example:32400/",
                                                  QStringLiteral("library/sections"),
                                                  {},
                                                  "https://h.example:32400/library/sections"},
                                         JoinCase{"BasePathWithTrailingSlash",
                                                  "http://10.0.0.5:32400/plex/",
                                                  QStringLiteral("/identity"),
                                                  {},
                                                  "http://10.0.0.5:32400/plex/identity"},
                                         JoinCase{"QueryFormEncoded", "https://h.example:1", QStringLiteral("/search"),
                                                  QueryPairs{{QStringLiteral("query"), QStringLiteral("a b&c")},
                                                             {QStringLiteral("size"), QStringLiteral("5")}},
                                                  "https://h.example:1/search?query=a+b%26c&size=5"},
                                         JoinCase{"OwnQueryStaysWithoutOne",
                                                  "https://h.example:1/?x=1",
                                                  QStringLiteral("/a"),
                                                  {},
                                                  "https://h.example:1/a?x=1"}),
                         korvid::test::CaseName());

// There is no uri member, so the address is put together from protocol, address and port. The port
// arrives as a number and is kept as text.
TEST(PlexConnectionModel, BuildsItsAddressFromItsMembersWhenItHasNone)
{
    const PlexConnection made =
        PlexConnection::fromJson(Json{{"protocol", "https"}, {"address", "10.0.0.5"}, {"port", 32400}});
    EXPECT_EQ(made.uri, QUrl(QStringLiteral("https://10.0.0.5:32400")));
    EXPECT_EQ(made.port, QStringLiteral("32400"));
    EXPECT_TRUE(made.isSecure());
}

struct OwnedCase {
    const char* name;
    // A null value stands for a record without the owned key.
    Json value;
    bool expected;
};

class OwnedFlag : public testing::TestWithParam<OwnedCase> {};

TEST_P(OwnedFlag, Reads)
{
    Json json{{"name", "s"}};
    // The key is left out for null instead of being stored as null, so the Absent case tests a
    // missing member.
    if (!GetParam().value.is_null())
        json["owned"] = GetParam().value;
    EXPECT_EQ(PlexServer::fromJson(json).owned, GetParam().expected);
}

// The JSON type differs between rows: "1" is text, 1 is a number and true is a boolean, and all
// three count as owned. Text is matched without regard to case, as TRUE shows. Other text such as
// yes reads as false and is not an error.
INSTANTIATE_TEST_SUITE_P(Values, OwnedFlag,
                         testing::Values(OwnedCase{"TrueInCapitals", "TRUE", true}, OwnedCase{"TextOne", "1", true},
                                         OwnedCase{"NumberOne", 1, true}, OwnedCase{"JsonTrue", true, true},
                                         OwnedCase{"Yes", "yes", false}, OwnedCase{"NumberZero", 0, false},
                                         OwnedCase{"Absent", nullptr, false}),
                         korvid::test::CaseName());

TEST(PlexServerModel, ReadsLastSeenAsUtcAndKeepsEveryFieldThroughJson)
{
    // A number is read as seconds since 1970, so 1700000000 is 22:13:20 UTC on 14 November 2023.
    // Text with an offset is converted: 10:00 at +02:00 becomes 08:00 UTC.
    EXPECT_EQ(PlexServer::fromJson(Json{{"lastSeenAt", 1700000000}}).lastSeenAt,
              QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
    EXPECT_EQ(PlexServer::fromJson(Json{{"lastSeenAt", "2024-01-01T10:00:00+02:00"}}).lastSeenAt,
              QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC));

    PlexServer server = serverWith({connection("https://h.example:32400", true)});
    server.clientIdentifier = QStringLiteral("abc");
    server.provides = QStringLiteral("server");
    server.owned = true;
    server.accessToken = QStringLiteral("server-token");
    server.version = QStringLiteral("1.2");
    server.model = QStringLiteral("box");
    // The 250 milliseconds are there to show that the fraction survives. A format that stopped at
    // whole seconds would break the comparison at the end.
    server.lastSeenAt = QDateTime(QDate(2024, 1, 1), QTime(8, 0, 0, 250), Qt::UTC);
    const Json stored = server.toJson();
    EXPECT_EQ(stored["lastSeenAt"], "2024-01-01T08:00:00.250Z");
    // The fields set above hold values of their own, so one lost on the way through JSON would
    // make the two servers differ.
    EXPECT_EQ(PlexServer::fromJson(stored), server);
}

TEST(PlexServerModel, ABadConnectionIsLeftOutAndTheServerKept)
{
    QStringList skipped;
    const PlexServer server = PlexServer::fromJson(
        Json{{"name", "Office"},
             {"connections", Json::array({Json{{"uri", "http://"}}, Json{{"uri", "https://h.example:1"}}})}},
        &skipped);
    ASSERT_EQ(server.connections.size(), 1u);
    EXPECT_EQ(server.connections[0].uri, QUrl(QStringLiteral("https://h.example:1")));
    EXPECT_EQ(skipped.size(), 1);
    // The leniency covers connections only. A wrong type in a field of the server itself, here a
    // number as the access token, rejects the whole record.
    EXPECT_THROW(PlexServer::fromJson(Json{{"accessToken", 5}}), TypeError);
}

struct TokenRouteCase {
    const char* name;
    PlexConnection connection;
    bool carries;
};

class TokenRoute : public testing::TestWithParam<TokenRouteCase> {};

TEST_P(TokenRoute, GoesOnlyWhereNobodyCanRead)
{
    EXPECT_EQ(mayCarryToken(GetParam().connection), GetParam().carries);
}

INSTANTIATE_TEST_SUITE_P(
    Connections, TokenRoute,
    testing::Values(TokenRouteCase{"Https", connection("https://203.0.113.5:32400"), true},
                    TokenRouteCase{"PlainRemote", connection("http://203.0.113.5:32400"), false},
                    TokenRouteCase{"PlainRemoteFlaggedLocal", connection("http://203.0.113.5:32400", true), false},
                    TokenRouteCase{"PlainPrivateNotFlagged", connection("http://192.168.1.2:32400"), false},
                    TokenRouteCase{"PlainPrivateFlaggedLocal", connection("http://172.20.0.9:32400", true), true},
                    TokenRouteCase{"PlainLoopbackFlaggedLocal", connection("http://127.0.0.1:32400", true), true},
                    TokenRouteCase{"HostNameWithTenInIt", connection("http://host10.example:32400", true), false}),
    korvid::test::CaseName());

}  // namespace
}  // namespace korvid::plex::test
