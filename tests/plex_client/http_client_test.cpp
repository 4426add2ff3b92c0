/*
 * Exercises the HTTP layer below the directory and live TV clients: which headers go out and in
 * what order, when a token is sent, and how replies, failed statuses, cut connections and timeouts
 * come back. The fixture joins a real network manager and a local peer with a clock the test moves
 * by hand. A test sets a reply or a fault on the peer, awaits one request, and then reads the
 * result or the recorded request. The two suites at the end cover the JSON helpers that unwrap
 * replies and need no peer.
 */
#include "app/plex_client/plex_errors.h"
#include "app/plex_client/plex_http_client.h"
#include "app/plex_client/plex_json.h"
#include "tests/plex_client/plex_fixture.h"
#include "tests/support/case_names.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

// Member order matters here: http is constructed from network and from the result of builder(), so
// network has to be declared before it.
struct HttpFixture : PlexFixture {
    peers::PlexMediaServer server;
    QNetworkAccessManager network;
    // Read when headers are built, not when the client is made, so a test may change it at any
    // point between two requests.
    std::optional<QString> storedToken = QStringLiteral("account-token");
    PlexHttpClient http{network, clock, builder()};

    HttpFixture() { server.start(); }

    PlexHeadersBuilder builder()
    {
        PlexHeadersBuilder made{QStringLiteral("Korvid for Linux"),
                                QStringLiteral("1.0.0"),
                                QStringLiteral("Linux Device"),
                                QStringLiteral("Linux"),
                                QStringLiteral("client-1"),
                                {},
                                {}};
        made.extraHeaders.insertOrAssign(QStringLiteral("X-Plex-Model"), QStringLiteral("standalone"));
        // Captures the fixture itself and reads the field on every call. Copying the token here
        // instead would freeze it, and the empty-token check below would still see the old value.
        made.readToken = [this] {
            return storedToken;
        };
        return made;
    }

    // Grants the account token unless the test says otherwise, so a test about withholding tokens
    // has to pass its own grant.
    PlexTarget target(const QString& path, TokenGrant token = TokenGrant::accountToken())
    {
        return PlexTarget{QUrl(QString::fromStdString(server.baseUrl()) + path), std::move(token)};
    }
};

// Keeps the order in which the headers are stored, which is what the order test compares.
QStringList names(const PlexHeaders& headers)
{
    QStringList list;
    for (const auto& [name, value] : headers)
        list << name;
    return list;
}

// Product is overridden and stays in first place with its new value, whereas X-Custom was not
// there before and goes to the end, even behind the token. Comparing the whole list of names also
// catches a header that is missing or appears twice.
TEST(PlexHeaders, OverridesKeepTheirPlaceNewNamesGoLastAndAnEmptyTokenSendsNone)
{
    HttpFixture f;
    PlexHeaders overrides;
    overrides.insertOrAssign(QStringLiteral("X-Plex-Product"), QStringLiteral("Other"));
    overrides.insertOrAssign(QStringLiteral("X-Custom"), QStringLiteral("1"));
    const PlexHeaders headers = f.http.buildHeaders(overrides);
    EXPECT_EQ(names(headers),
              (QStringList{QStringLiteral("X-Plex-Product"), QStringLiteral("X-Plex-Version"),
                           QStringLiteral("X-Plex-Device"), QStringLiteral("X-Plex-Platform"),
                           QStringLiteral("X-Plex-Client-Identifier"), QStringLiteral("X-Plex-Language"),
                           QStringLiteral("Accept"), QStringLiteral("X-Plex-Model"), QStringLiteral("X-Plex-Token"),
                           QStringLiteral("X-Custom")}));
    EXPECT_EQ(*headers.find(QStringLiteral("X-Plex-Product")), QStringLiteral("Other"));

    // This is a set optional holding an empty string, which differs from no stored token at all.
    // The header has to be left out entirely instead of being sent without a value.
    f.storedToken = QString();
    EXPECT_FALSE(f.http.buildHeaders().contains(kTokenHeader));
    f.server.setReply("/ping", "{}");
    runTask(f.http.get(f.target(QStringLiteral("/ping"))));
    const peers::PeerRequest sent = f.server.requests().back();
    EXPECT_EQ(sent.header("X-Plex-Token"), "");
    EXPECT_EQ(sent.header("X-Plex-Client-Identifier"), "client-1");
    EXPECT_EQ(sent.header("Accept"), "application/json");
}

TEST(PlexHeaders, ARequestCarriesOnlyTheTokenItsTargetIsGranted)
{
    HttpFixture f;
    f.server.setReply("/ping", "{}");
    runTask(f.http.get(f.target(QStringLiteral("/ping"))));
    EXPECT_EQ(f.server.requests().back().header("X-Plex-Token"), "account-token");
    // An override cannot bring in a token the target was not granted: with TokenGrant::none() the
    // "server-token" given here is removed before sending. The grant on the target has the last
    // word, whatever headers the caller adds.
    PlexHeaders overrides;
    overrides.insertOrAssign(kTokenHeader, QStringLiteral("server-token"));
    runTask(f.http.get(f.target(QStringLiteral("/ping"), TokenGrant::none()), overrides));
    EXPECT_EQ(f.server.requests().back().header("X-Plex-Token"), "");
    // A shared server's own token replaces the account's.
    runTask(f.http.get(f.target(QStringLiteral("/ping"), TokenGrant{false, QStringLiteral("own-token")})));
    EXPECT_EQ(f.server.requests().back().header("X-Plex-Token"), "own-token");
}

// Callers of getJson can count on an object. A list or a bare value is placed under "data", an
// object passes through unchanged, and a 204 without a body becomes an empty object instead of a
// parse error.
struct DecodeCase {
    const char* name;
    int status;
    std::string body;
    Json expected;
};

class PlexReplyDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(PlexReplyDecoding, GivesAnObject)
{
    HttpFixture f;
    f.server.setReply("/reply", GetParam().body);
    // The body comes from setReply and the status from the fault, so both calls are needed for one
    // row.
    f.server.setFaults("/reply", answering(GetParam().status));
    EXPECT_EQ(runTask(f.http.getJson(f.target(QStringLiteral("/reply")))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Replies, PlexReplyDecoding,
                         testing::Values(DecodeCase{"NoContent", 204, "", Json::object()},
                                         DecodeCase{"BareList", 200, "[1,2]", Json{{"data", Json::array({1, 2})}}},
                                         DecodeCase{"BareTrue", 200, "true", Json{{"data", true}}},
                                         DecodeCase{"Object", 200, R"({"a":1})", Json{{"a", 1}}}),
                         korvid::test::CaseName());

// The text is the complete what() string, so status, reason and body are all pinned, as is their
// layout. The 300 row shows that a redirect status left unfollowed is a failure like 401 and is
// not handed on as a reply.
struct StatusCase {
    const char* name;
    int status;
    const char* text;
};

class PlexFailedStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(PlexFailedStatus, ThrowsWithStatusReasonAndBody)
{
    HttpFixture f;
    f.server.setReply("/fail", "nope");
    f.server.setFaults("/fail", answering(GetParam().status));
    try {
        runTask(f.http.get(f.target(QStringLiteral("/fail"))));
        FAIL() << "no exception";
    } catch (const PlexApiException& error) {
        EXPECT_EQ(error.statusCode, GetParam().status);
        EXPECT_STREQ(error.what(), GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PlexFailedStatus,
    testing::Values(StatusCase{"Unauthorized", 401,
                               "PlexApiException(statusCode: 401, reason: Unauthorized, body: nope)"},
                    StatusCase{"NotFollowedRedirect", 300,
                               "PlexApiException(statusCode: 300, reason: Multiple Choice, body: nope)"}),
    korvid::test::CaseName());

// A server that closes the connection partway through a reply whose whole length it announced: what arrived is not
// a reply, whether the network layer ended it with an error or as if it were whole.
struct ReplyLengthCase {
    const char* name;
    std::optional<std::size_t> dropAfter;  // bytes of the body sent before the connection closes
    // Decides which way the test must end: true demands a parsed reply, false demands a transport
    // error.
    bool whole;
};

class PlexReplyLength : public testing::TestWithParam<ReplyLengthCase> {};

TEST_P(PlexReplyLength, OnlyAWholeBodyIsAReply)
{
    const ReplyLengthCase& row = GetParam();
    HttpFixture f;
    // The body has to be longer than 120 bytes for the middle row to cut it. At 120 bytes the
    // break falls inside the first Directory entry, after "size":2 was already sent, so the piece
    // that arrives looks plausible but is incomplete.
    f.server.setReply("/library/sections",
                      R"({"MediaContainer":{"size":2,"allowSync":false,"title1":"Plex Library","Directory":[)"
                      R"({"allowSync":true,"art":"/:/resources/movie-fanart.jpg","key":"1","type":"movie",)"
                      R"("title":"Movies","agent":"tv.plex.agents.movie","scanner":"Plex Movie","language":"en-US",)"
                      R"("uuid":"2b6e4b5e-0d5c-4bd2-9a43-3f5b3d0e1c11","updatedAt":1702812345},)"
                      R"({"allowSync":true,"art":"/:/resources/show-fanart.jpg","key":"2","type":"show",)"
                      R"("title":"TV Shows","agent":"tv.plex.agents.series","scanner":"Plex TV Series",)"
                      R"("language":"en-US","uuid":"7c1d9e2a-55b0-4f0e-8f43-6a2d9b7c3e21","updatedAt":1702812399}]}})");
    peers::PeerFaults faults;
    // nullopt sends everything, whereas 0 is a real limit: the connection closes before the first
    // byte of the body.
    faults.dropAfter = row.dropAfter;
    f.server.setFaults("/library/sections", faults);
    try {
        const Json sections = runTask(f.http.getJson(f.target(QStringLiteral("/library/sections"))));
        EXPECT_TRUE(row.whole) << "a cut reply was taken as whole";
        // The fallback of 0 differs from the expected 2, so a container that was not unwrapped
        // fails here.
        EXPECT_EQ(plex_json::mediaContainer(sections).value("size", 0), 2);
    } catch (const PlexTransportError& error) {
        EXPECT_FALSE(row.whole) << error.what();
        // A cut reply has to be reported as a network failure. An exception about malformed JSON
        // would not be caught here and would fail the test.
        EXPECT_EQ(error.kind, PlexTransportError::Kind::network);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, PlexReplyLength,
                         testing::Values(ReplyLengthCase{"WholeReply", std::nullopt, true},
                                         ReplyLengthCase{"CutShortMidBody", 120, false},
                                         ReplyLengthCase{"CutShortBeforeTheBody", 0, false}),
                         korvid::test::CaseName());

// The limit is checked from both sides on the virtual clock: at 14,999 ms the request is still
// open, and one more millisecond, 15,000 in all, ends it. No real waiting for the limit is
// involved.
TEST(PlexHttpClient, FailsAfterFifteenSecondsWithoutAReplyInVirtualTime)
{
    HttpFixture f;
    f.server.setFaults("/slow", hanging());
    Pending<PlexReply> pending(f.http.get(f.target(QStringLiteral("/slow"))));
    // Time moves only after the peer has seen the request, so the request is certainly under way
    // when the clock is advanced.
    ASSERT_TRUE(waitUntil([&] { return f.server.countRequests("/slow") == 1; }));
    f.clock.advance(14'999);
    EXPECT_FALSE(pending.done);
    f.clock.advance(1);
    // The clock jump only triggers the timeout; the task still has to finish, so its end is
    // awaited.
    ASSERT_TRUE(waitUntil([&] { return pending.done; }));
    try {
        std::rethrow_exception(pending.error);
    } catch (const PlexTransportError& error) {
        EXPECT_EQ(error.kind, PlexTransportError::Kind::timeout);
    }
    // The peer was told to leave this request hanging, so it is stopped here, before pending and
    // the client are destroyed.
    f.server.stop();
}

// An element that is not a map becomes an empty map instead of vanishing, so positions stay the
// same: [{"a":1}, 5] still gives two entries. A single map counts as a list of one, while a number
// or null gives an empty list.
struct ListCase {
    const char* name;
    Json value;
    std::vector<Json> expected;
};

class PlexObjectList : public testing::TestWithParam<ListCase> {};

TEST_P(PlexObjectList, MakesMaps)
{
    EXPECT_EQ(plex_json::objectList(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PlexObjectList,
    testing::Values(ListCase{"MapAndNumber", Json::array({Json{{"a", 1}}, 5}), {Json{{"a", 1}}, Json::object()}},
                    ListCase{"SingleMap", Json{{"a", 1}}, {Json{{"a", 1}}}}, ListCase{"Number", 5, {}},
                    ListCase{"Absent", nullptr, {}}),
    korvid::test::CaseName());

// Without a wrapper the reply itself is the container. A wrapper that is present but not a map
// gives an empty object, and the outer reply is not used in its place.
struct ContainerCase {
    const char* name;
    Json reply;
    Json expected;
};

class PlexMediaContainer : public testing::TestWithParam<ContainerCase> {};

TEST_P(PlexMediaContainer, Unwraps)
{
    EXPECT_EQ(plex_json::mediaContainer(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PlexMediaContainer,
    testing::Values(ContainerCase{"InnerMap", Json{{"MediaContainer", {{"size", 1}}}}, Json{{"size", 1}}},
                    ContainerCase{"NoWrapper", Json{{"size", 2}}, Json{{"size", 2}}},
                    ContainerCase{"WrapperIsAList", Json{{"MediaContainer", Json::array({1})}}, Json::object()}),
    korvid::test::CaseName());

}  // namespace
}  // namespace korvid::plex::test
