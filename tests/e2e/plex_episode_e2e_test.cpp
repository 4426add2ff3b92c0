// A user comes back to a Plex episode: the real korvid under a private X server, driven by XTEST keys only, with
// real libVLC. Fresh XDG folders hold a playlist source, one linked Plex server (the stand-in media server on
// 127.0.0.1, flagged local), the account token, and the resume record of S01E02 of "Show" (Plex flag set, no token in
// it) with its tracker context. At start the episode plays again from the stand-in's part, its token added back, and
// the stand-in sees a buffering report, then playing reports at least 5 s of playback apart (screenshot). Right
// opens the menu, which lists the server under "Plex Linked Servers" (screenshot), and Back closes it. Space pauses
// (a paused report) and Space plays on (a playing report). 20 s before the end the prompt offers S01E03
// (screenshot); Return plays it, and the stand-in sees its part requested. Neither token reaches korvid's output,
// and the XDG folders hold them only in the token key and in the stored servers' records.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/media_origin.h"
#include "tests/peers/playlist_host.h"
#include "tests/peers/plex_peers.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;
using korvid::peers::PlexMediaServer;
using korvid::peers::PlexTimelineReport;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr std::uint32_t kSpace = 0x0020;

// Long enough for the steps before the prompt, which comes 20 s before the end.
constexpr int kEpisodeSeconds = 75;
const QString kAccountToken = QStringLiteral("e2e-account-token-Q7");
const QString kServerToken = QStringLiteral("e2e-server-token-Z9");
const QString kSourceName = QStringLiteral("Office · Plex");

using PlexEpisodeEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

// The media server as the account service listed it, with its own token.
QJsonObject serverRecord(const QString& baseUrl)
{
    const QUrl address(baseUrl);
    const QJsonObject connection{{QStringLiteral("protocol"), QStringLiteral("http")},
                                 {QStringLiteral("address"), address.host()},
                                 {QStringLiteral("port"), QString::number(address.port())},
                                 {QStringLiteral("uri"), baseUrl},
                                 {QStringLiteral("local"), true},
                                 {QStringLiteral("relay"), false}};
    return {{QStringLiteral("name"), QStringLiteral("Office")},
            {QStringLiteral("clientIdentifier"), QStringLiteral("server-1")},
            {QStringLiteral("provides"), QStringLiteral("server")},
            {QStringLiteral("connections"), QJsonArray{connection}},
            {QStringLiteral("owned"), true},
            {QStringLiteral("accessToken"), kServerToken}};
}

// The resume record the app leaves for an episode it played from `address`: flagged Plex, its address without token.
QJsonObject resumeRecord(const QString& address)
{
    return {{QStringLiteral("url"), address},
            {QStringLiteral("positionMs"), 0},
            {QStringLiteral("isLiveStream"), false},
            {QStringLiteral("providerName"), kSourceName},
            {QStringLiteral("categoryIndex"), QStringLiteral("2")},
            {QStringLiteral("categoryName"), QStringLiteral("Series")},
            {QStringLiteral("streamId"), 312},
            {QStringLiteral("seriesId"), QStringLiteral("300")},
            {QStringLiteral("vodStreamId"), QStringLiteral("312")},
            {QStringLiteral("lastUpdateTime"), 1'700'000'000'000LL},
            {QStringLiteral("streamName"), QStringLiteral("Show - S01E02 - Episode 2")},
            {QStringLiteral("streamIcon"), QString()},
            {QStringLiteral("upstreamUrl"), address},
            {QStringLiteral("requireLocalProxy"), false},
            {QStringLiteral("requireAuthHeaders"), true},
            {QStringLiteral("playbackHeaderOverrides"), QJsonObject{}},
            {QStringLiteral("listType"), QStringLiteral("series")},
            {QStringLiteral("seriesSeasonNum"), 1},
            {QStringLiteral("seriesEpisodeNum"), 2},
            {QStringLiteral("topListIndex"), 0},
            {QStringLiteral("categoryListIndex"), 0},
            {QStringLiteral("channelListIndex"), 0},
            {QStringLiteral("wasPlaying"), true},
            {QStringLiteral("seriesName"), QStringLiteral("Show")},
            {QStringLiteral("seriesYear"), QString()},
            {QStringLiteral("isPlex"), true}};
}

QJsonObject plexSettings(const PlexMediaServer& media)
{
    const QString baseUrl = QString::fromStdString(media.baseUrl());
    const QJsonObject server = serverRecord(baseUrl);
    const QJsonObject linked{
        {QStringLiteral("serverId"), QStringLiteral("server-1")},
        {QStringLiteral("displayName"), kSourceName},
        {QStringLiteral("hasMovies"), false},
        {QStringLiteral("hasShows"), true},
        {QStringLiteral("enabledSections"), QJsonObject{{QStringLiteral("2"), QStringLiteral("Series|show")}}},
        {QStringLiteral("serverJson"), server}};
    const QString address = baseUrl + QString::fromStdString(PlexMediaServer::partPath("312"));
    return {{QStringLiteral("plex.auth.token"), kAccountToken},
            {QStringLiteral("plex.providers"), korvid::test::compactJson(QJsonArray{linked})},
            {QStringLiteral("playback_state"), korvid::test::compactJson(resumeRecord(address))},
            {QStringLiteral("plex.playback.server"), korvid::test::compactJson(server)},
            {QStringLiteral("plex.playback.rating"), QStringLiteral("312")},
            {QStringLiteral("plex.playback.duration"), kEpisodeSeconds * 1000},
            {QStringLiteral("plex.playback.position"), 0}};
}

bool holdsAToken(const QByteArray& text)
{
    return text.contains(kAccountToken.toUtf8()) || text.contains(kServerToken.toUtf8());
}

// The stored server record with its own token taken out (where it is allowed); the rest must hold none.
QJsonObject withoutServerToken(QJsonObject server)
{
    EXPECT_EQ(server.take(QStringLiteral("accessToken")).toString(), kServerToken);
    return server;
}

// The preferences with the tokens taken out of the places that may keep them: the account token's key, the linked
// servers' records and the last playback's server.
QByteArray preferencesWithoutAllowedTokens(const QByteArray& stored)
{
    QJsonObject prefs = QJsonDocument::fromJson(stored).object();
    EXPECT_EQ(prefs.take(QStringLiteral("plex.auth.token")).toString(), kAccountToken);
    QJsonArray linked;
    for (const QJsonValue entry :
         QJsonDocument::fromJson(prefs.value(QStringLiteral("plex.providers")).toString().toUtf8()).array()) {
        QJsonObject record = entry.toObject();
        record.insert(QStringLiteral("serverJson"),
                      withoutServerToken(record.value(QStringLiteral("serverJson")).toObject()));
        linked.append(record);
    }
    prefs.insert(QStringLiteral("plex.providers"), korvid::test::compactJson(linked));
    const QJsonObject lastServer =
        QJsonDocument::fromJson(prefs.value(QStringLiteral("plex.playback.server")).toString().toUtf8()).object();
    prefs.insert(QStringLiteral("plex.playback.server"), korvid::test::compactJson(withoutServerToken(lastServer)));
    return QJsonDocument(prefs).toJson();
}

// Files below the XDG folders of `home` that hold a token outside the places allowed.
QStringList filesWithStrayTokens(const QString& home)
{
    QStringList found;
    const QString preferences = QFileInfo(korvid::test::KorvidSession::preferencesPath(home)).canonicalFilePath();
    for (const char* folder : {"/xdg_config_home", "/xdg_cache_home", "/xdg_data_home"}) {
        QDirIterator files(home + QString::fromLatin1(folder), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                found << path + QStringLiteral(" (unreadable)");
                continue;
            }
            QByteArray bytes = file.readAll();
            if (QFileInfo(path).canonicalFilePath() == preferences)
                bytes = preferencesWithoutAllowedTokens(bytes);
            if (holdsAToken(bytes))
                found << path;
        }
    }
    return found;
}

// The reports of the states given, in the order they came.
std::vector<PlexTimelineReport> reportsIn(const PlexMediaServer& media, std::initializer_list<const char*> states)
{
    std::vector<PlexTimelineReport> kept;
    for (const PlexTimelineReport& report : media.timelineReports()) {
        if (std::any_of(states.begin(), states.end(), [&](const char* state) { return report.state == state; }))
            kept.push_back(report);
    }
    return kept;
}

std::string describe(const std::vector<PlexTimelineReport>& reports)
{
    std::string text;
    for (const PlexTimelineReport& report : reports)
        text += report.state + "@" + std::to_string(report.timeMs) + " ";
    return text;
}

// The requests for the part of `episodeKey`.
std::vector<korvid::peers::PeerRequest> partRequests(const PlexMediaServer& media, const std::string& episodeKey)
{
    std::vector<korvid::peers::PeerRequest> found;
    for (const korvid::peers::PeerRequest& request : media.requests()) {
        if (request.path == PlexMediaServer::partPath(episodeKey))
            found.push_back(request);
    }
    return found;
}

TEST_F(PlexEpisodeEndToEnd, AResumedEpisodeIsReportedPausedAndFollowedByTheNextByKeys)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-plex-episode");
    QDir(home).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(home));
    const QString artifacts = QStringLiteral(E2E_ARTIFACT_DIR);
    QDir().mkpath(artifacts);
    const std::string episodeFile = (home + QStringLiteral("/episode.mp4")).toStdString();
    MediaOrigin::writePatternMovie(episodeFile, kEpisodeSeconds);

    korvid::peers::PlaylistHostOptions options;
    options.entries = 2;
    korvid::peers::PlaylistHost host(options);
    host.start();
    // Nothing here needs the account service; it stands in so that no request can leave the machine.
    korvid::peers::PlexAccountService account;
    account.start();
    PlexMediaServer media{"server-1"};
    korvid::peers::PlexShow show;
    show.durationMs = kEpisodeSeconds * 1000;
    media.setShow(show);
    media.setPartFile(episodeFile);
    media.start();

    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::playlistSource(QStringLiteral("List"), QString::fromStdString(host.playlistUrl()))},
                  plexSettings(media))));
    std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);
    env->insert(QStringLiteral("KORVID_PLEX_ACCOUNT_SERVICE"), QString::fromStdString(account.baseUrl()));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();

    // Start: the episode plays again from its part, the token added back for the player only.
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("NativeAppCommunication: the player is playing"), 60000))
        << korvid.log();
    QImage shot;
    const bool patternShown = korvid::test::waitUntil(
        [&] {
            shot = display.grab(*window);
            const QRect middle(shot.width() / 4, shot.height() / 4, shot.width() / 2, shot.height() / 2);
            return korvid::test::colourShare(shot, middle, MediaOrigin::kTestPatternLeft,
                                             MediaOrigin::kTestPatternRight) > 0.5;
        },
        30000);
    shot.save(artifacts + QStringLiteral("/plex_episode_playing.png"));
    EXPECT_TRUE(patternShown) << "no picture of the episode";
    const std::vector<korvid::peers::PeerRequest> firstPart = partRequests(media, "312");
    ASSERT_FALSE(firstPart.empty());
    // A server that has its own token is sent that one, never the account's.
    EXPECT_EQ(QString::fromStdString(firstPart.front().param("X-Plex-Token")), kServerToken);

    // The stand-in sees the tracker report buffering, then playing at least 5 s of playback apart.
    std::vector<PlexTimelineReport> playing;
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            playing = reportsIn(media, {"playing"});
            return playing.size() >= 2;
        },
        60000))
        << describe(media.timelineReports()) << korvid.log();
    const std::vector<PlexTimelineReport> reports = media.timelineReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().state, "buffering") << describe(reports);
    EXPECT_EQ(reports.front().ratingKey, "312");
    EXPECT_GE(playing[1].timeMs - playing[0].timeMs, 5000) << describe(reports);

    // Right: the menu lists the server under "Plex Linked Servers"; Back closes it.
    korvid.tap(kRight);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("RightDrawerView: Plex Linked Servers: Office · Plex")))
        << korvid.log();
    korvid.grabSettled(*window).save(artifacts + QStringLiteral("/plex_episode_menu.png"));
    korvid.tap(kEscape);
    korvid.pause(1200);
    display.grab(*window).save(artifacts + QStringLiteral("/plex_episode_menu_closed.png"));

    // Space pauses: a paused report. Space again plays on: a playing report after it. (With the menu still open
    // the keys would stay in it.)
    korvid.tap(kSpace);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return !reportsIn(media, {"paused"}).empty(); }, 30000))
        << describe(media.timelineReports()) << korvid.log();
    korvid.pause(1000);
    korvid.tap(kSpace);
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            const std::vector<PlexTimelineReport> later = reportsIn(media, {"paused", "playing"});
            return later.back().state == "playing";
        },
        30000))
        << describe(media.timelineReports()) << korvid.log();

    // Near the end the prompt offers the next episode; Return plays it from the stand-in.
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[PlexNextEpisode] Offering S01E03 after S01E02"), 90000))
        << korvid.log();
    korvid.grabSettled(*window).save(artifacts + QStringLiteral("/plex_episode_next_prompt.png"));
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[PlexNextEpisode] Play Now chosen"))) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return !partRequests(media, "313").empty(); }, 30000)) << korvid.log();
    EXPECT_EQ(QString::fromStdString(partRequests(media, "313").front().param("X-Plex-Token")), kServerToken);
    // The resume record follows the next episode, still without the token.
    const QString preferences = korvid::test::KorvidSession::preferencesPath(home);
    EXPECT_TRUE(korvid::test::waitUntil(
        [&] {
            return korvid::test::storedValue(preferences, QStringLiteral("playback_state"))
                .toString()
                .contains(QStringLiteral("/library/parts/313/"));
        },
        30000))
        << korvid::test::storedValue(preferences, QStringLiteral("playback_state")).toString().toStdString();
    korvid.stop();

    EXPECT_TRUE(account.requests().empty()) << "the account service was asked: " << account.requests().front().path;
    EXPECT_FALSE(korvid.out().contains(kAccountToken) || korvid.out().contains(kServerToken))
        << "a token reached the output";
    const QStringList stray = filesWithStrayTokens(home);
    EXPECT_TRUE(stray.isEmpty()) << "a token is kept in " << stray.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
