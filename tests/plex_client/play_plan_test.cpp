/*
 * Exercises the playback plan built for an item on a server, and the watched marks and timeline
 * reports sent to one. The plan tests look only at the returned address and headers, while the
 * user-state tests run the client against a started media server and read back the requests it
 * recorded. Both kinds reach their client through one bootstrapped PlexService. The account token
 * is written to preferences after that bootstrap, so the tests also depend on the token being
 * looked up when a call is made.
 */
#include "app/plex_client/plex_client_profile.h"
#include "app/plex_client/plex_errors.h"
#include "app/plex_client/plex_service.h"
#include "tests/plex_client/plex_fixture.h"
#include "tests/support/case_names.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

// Lists the plain address before the https one and flags neither as local. A plan that lands on
// h.example therefore shows that https was preferred over list order. An access token of nullopt
// means the server has none of its own, which is different from the account token held in
// preferences.
std::shared_ptr<const PlexServer> secureServer(std::optional<QString> accessToken, bool owned = true)
{
    PlexServer server;
    server.name = QStringLiteral("Office");
    server.owned = owned;
    server.connections = {connectionAt(QStringLiteral("http://203.0.113.5:32400")),
                          connectionAt(QStringLiteral("https://h.example:32400"))};
    server.accessToken = std::move(accessToken);
    return std::make_shared<const PlexServer>(std::move(server));
}

// Wraps one part in the Media and Part arrays that PlexItem::fromJson reads. The key given here,
// /library/metadata/7, is what the transcoder test later expects as the path query value.
PlexItem itemWithPart(Json part, std::shared_ptr<const PlexServer> server)
{
    return PlexItem::fromJson(Json{{"ratingKey", "7"},
                                   {"key", "/library/metadata/7"},
                                   {"Media", Json::array({Json{{"Part", Json::array({std::move(part)})}}})}},
                              std::move(server));
}

struct PlanFixture : PlexFixture {
    // Built after the PlexFixture base, so context() can hand out its scope, preferences and
    // logger, and destroyed before them because derived members go first.
    std::shared_ptr<PlexService> service = PlexService::bootstrap(context());
    const PlexPlaybackClient& playback() const { return service->repository().playback(); }
};

// A query value as a server reads a form-encoded query.
QString formValue(const QUrl& uri, const QString& name)
{
    // The value is fetched still encoded so that a literal plus, written %2B, stays distinct from
    // a plus that means a space. Replacing must come before percent decoding: a+b%2Bc becomes "a
    // b%2Bc" and then "a b+c", while the reverse order would turn both into spaces.
    QString raw = QUrlQuery(uri).queryItemValue(name, QUrl::FullyEncoded);
    return QUrl::fromPercentEncoding(raw.replace(u'+', u' ').toUtf8());
}

// An absent header reads as an empty string, which is what the table rows without a token expect.
QString tokenHeader(const PlexHeaders& headers)
{
    const QString* token = headers.find(kTokenHeader);
    return token ? *token : QString();
}

struct PlanCase {
    const char* name;
    // Empty means that no account token is stored at all.
    QString accountToken;
    std::optional<QString> serverToken;
    bool owned;
    QString part;
    const char* expectedUri;
    QString expectedHeader;
};

class DirectPlayPlan : public testing::TestWithParam<PlanCase> {};

TEST_P(DirectPlayPlan, CarriesTheRightToken)
{
    PlanFixture f;
    // Skipping the write leaves the key absent, so the case named Neither runs against untouched
    // preferences.
    if (!GetParam().accountToken.isEmpty())
        f.prefs.setString(kAccountTokenKey, GetParam().accountToken);
    const PlexPlayPlan plan = f.playback().planPlayback(
        itemWithPart(Json{{"key", utf8(GetParam().part)}}, secureServer(GetParam().serverToken, GetParam().owned)));
    // Compared in encoded form, so the table also fixes how the query is written.
    EXPECT_EQ(plan.uri.toString(QUrl::FullyEncoded), QString::fromUtf8(GetParam().expectedUri));
    EXPECT_EQ(tokenHeader(plan.headers), GetParam().expectedHeader);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, DirectPlayPlan,
    testing::Values(
        PlanCase{"AnOwnedServerTakesTheAccountToken",
                 QStringLiteral("acc"),
                 {},
                 true,
                 QStringLiteral("/library/parts/7/file.mkv"),
                 "https://h.example:32400/library/parts/7/file.mkv?X-Plex-Token=acc",
                 QStringLiteral("acc")},
        PlanCase{"TheServersOwnTokenWins", QStringLiteral("acc"), QStringLiteral("srv"), true,
                 QStringLiteral("/library/parts/7/file.mkv"),
                 "https://h.example:32400/library/parts/7/file.mkv?X-Plex-Token=srv", QStringLiteral("srv")},
        PlanCase{"ASharedServerGetsItsOwnToken", QStringLiteral("acc"), QStringLiteral("srv"), false,
                 QStringLiteral("/library/parts/7/file.mkv"),
                 "https://h.example:32400/library/parts/7/file.mkv?X-Plex-Token=srv", QStringLiteral("srv")},
        PlanCase{"ASharedServerWithoutItsOwnTokenGetsNone",
                 QStringLiteral("acc"),
                 {},
                 false,
                 QStringLiteral("/library/parts/7/file.mkv"),
                 "https://h.example:32400/library/parts/7/file.mkv",
                 QString()},
        PlanCase{"Neither",
                 {},
                 {},
                 true,
                 QStringLiteral("/library/parts/7/file.mkv"),
                 "https://h.example:32400/library/parts/7/file.mkv",
                 QString()},
        PlanCase{"AbsolutePartKeepsItsOwnToken",
                 QStringLiteral("acc"),
                 {},
                 true,
                 QStringLiteral("https://h.example:32400/p.mkv?X-Plex-Token=own"),
                 "https://h.example:32400/p.mkv?X-Plex-Token=own",
                 QStringLiteral("acc")},
        PlanCase{"AbsolutePartOnAForeignHostGetsNone", QStringLiteral("acc"), QStringLiteral("srv"), true,
                 QStringLiteral("https://cdn.example/p.mkv?a=1"), "https://cdn.example/p.mkv?a=1", QString()},
        PlanCase{"AbsolutePartOnAPlainRemoteConnectionGetsNone",
                 QStringLiteral("acc"),
                 {},
                 true,
                 QStringLiteral("http://203.0.113.5:32400/p.mkv"),
                 "http://203.0.113.5:32400/p.mkv",
                 QString()}),
    korvid::test::CaseName());

TEST(PlexPlayPlan, APartWithoutAddressPlaysThroughTheTranscoder)
{
    PlanFixture f;
    f.prefs.setString(kAccountTokenKey, QStringLiteral("acc"));
    // The part has an id but no key, which leaves no file address to play directly.
    const PlexItem item = itemWithPart(Json{{"id", 1}}, secureServer(QStringLiteral("srv")));
    const PlexPlayPlan first = f.playback().planPlayback(item);
    const PlexPlayPlan second = f.playback().planPlayback(item);
    EXPECT_EQ(first.uri.path(), QStringLiteral("/video/:/transcode/universal/start.mpd"));
    EXPECT_EQ(first.uri.host(), QStringLiteral("h.example"));
    const QList<QPair<QString, QString>> pairs = QUrlQuery(first.uri).queryItems(QUrl::FullyDecoded);
    // Stops the test before the two indexed reads below if the query is shorter.
    ASSERT_GE(pairs.size(), 2);
    EXPECT_EQ(pairs[0], qMakePair(QStringLiteral("path"), QStringLiteral("/library/metadata/7")));
    EXPECT_EQ(pairs[1].first, QStringLiteral("session"));
    // The same item planned twice must get two session values, so a session cannot be derived from
    // the item alone.
    EXPECT_NE(QUrlQuery(first.uri).queryItemValue(QStringLiteral("session")),
              QUrlQuery(second.uri).queryItemValue(QStringLiteral("session")));
    // The overrides must be in the address itself. Decoding through formValue accepts a space
    // written either as a plus or as %20.
    for (const auto& [name, value] : plexNativeClientOverrides())
        EXPECT_EQ(formValue(first.uri, name), value) << name.toStdString();
    // Both tokens exist here, and srv wins over acc in the address as well as in the header.
    EXPECT_EQ(QUrlQuery(first.uri).queryItemValue(kTokenHeader), QStringLiteral("srv"));
    EXPECT_EQ(tokenHeader(first.headers), QStringLiteral("srv"));
    EXPECT_FALSE(QUrlQuery(first.uri).hasQueryItem(QStringLiteral("Accept")));
    EXPECT_EQ(*first.headers.find(QStringLiteral("X-Plex-Product")), QStringLiteral("Plex for Mac"));
}

TEST(PlexPlayPlan, AnItemWithoutPartsCannotPlay)
{
    PlanFixture f;
    // One Media entry without a Part array, so there is a medium but nothing in it to play.
    const PlexItem item = PlexItem::fromJson(Json{{"Media", Json::array({Json::object()})}}, secureServer({}));
    // Both calls throw the same type and differ only in the message. Nothing is awaited, so the
    // exception has to leave the call itself.
    for (const auto& [attempt, message] :
         {std::pair<std::function<void()>, QString>{[&] { (void)f.playback().planPlayback(item); },
                                                    QStringLiteral("Item has no playable media parts")},
          std::pair<std::function<void()>, QString>{[&] { (void)f.playback().startUniversalTranscode(item); },
                                                    QStringLiteral("Item has no media parts for transcode")}}) {
        try {
            attempt();
            // Records the failure without ending the test, so the second call is still tried when
            // the first does not throw.
            ADD_FAILURE() << "no exception for " << message.toStdString();
        } catch (const PlexMissingItemException& error) {
            EXPECT_EQ(error.message, message);
        }
    }
}

struct ReportFixture : PlanFixture {
    peers::PlexMediaServer media;
    PlexServer server;

    ReportFixture()
    {
        media.start();
        prefs.setString(kAccountTokenKey, QStringLiteral("acc"));
        server.owned = true;
        // The local flag matters because the timeline test expects the account token here, and a
        // plain address without the flag would not be given one.
        server.connections = {connectionAt(QString::fromStdString(media.baseUrl()), true)};
    }
    // The client's idle connections close with it, so the stand-in need not wait for them to time out.
    ~ReportFixture() { service.reset(); }
    const PlexUserStateClient& userState() const { return service->repository().userState(); }
};

TEST(PlexUserState, WatchedMarksNameTheSameItemEitherWay)
{
    ReportFixture f;
    // A bare id and a full key must produce the same request: 123 is expanded to
    // /library/metadata/123, and a key that already has that prefix is not prefixed again.
    runTask(f.userState().setWatched(f.server, QStringLiteral("123")));
    runTask(f.userState().setWatched(f.server, QStringLiteral("/library/metadata/123")));
    const std::vector<peers::PeerRequest> sent = f.media.requests();
    ASSERT_EQ(sent.size(), 2u);
    for (const peers::PeerRequest& request : sent) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/:/scrobble");
        EXPECT_EQ(request.param("key"), "/library/metadata/123");
        // Comes from libraryIdentifier in the fixture's configuration.
        EXPECT_EQ(request.param("identifier"), "org.example.library");
    }
}

TEST(PlexUserState, TimelineReportsPositionDurationAndState)
{
    ReportFixture f;
    // The state is passed twice, once among the extra pairs and once as the enum. The request must
    // still hold a single state parameter, which the count below checks.
    runTask(f.userState().updateTimeline(f.server, QStringLiteral("55"), 3'600'000,
                                         QueryPairs{{QStringLiteral("X-Plex-Session-Id"), QStringLiteral("s-1")},
                                                    {QStringLiteral("state"), QStringLiteral("paused")}},
                                         std::nullopt, 61'500, PlexTimelineState::paused));
    const peers::PeerRequest sent = f.media.requests().back();
    EXPECT_EQ(sent.path, "/:/timeline");
    // The position 61500 goes out under two names, time and playbackTime.
    EXPECT_EQ(sent.param("time"), "61500");
    EXPECT_EQ(sent.param("playbackTime"), "61500");
    EXPECT_EQ(sent.param("duration"), "3600000");
    EXPECT_EQ(sent.param("state"), "paused");
    EXPECT_EQ(sent.param("key"), "/library/metadata/55");
    EXPECT_EQ(sent.param("X-Plex-Session-Id"), "s-1");
    EXPECT_EQ(sent.params.count("state"), 1u);
    EXPECT_EQ(sent.header("X-Plex-Token"), "acc");
    const QStringList logged = f.lines.filter(QStringLiteral("[plex.user_state] timeline GET: "));
    ASSERT_EQ(logged.size(), 1);
    // The token is acc, so these three letters may not occur anywhere in the logged line.
    EXPECT_FALSE(logged[0].contains(QStringLiteral("acc")));
}

}  // namespace
}  // namespace korvid::plex::test
