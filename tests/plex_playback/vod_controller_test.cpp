/*
 * Plays items through the VOD controller of a whole playback window and reads back what the player
 * was sent, what the globals and stored preferences hold and which item the tracker follows. A
 * play is only started, so the tests pump the window until a setMedia call has arrived before they
 * check anything. The rule they guard is that the account's token reaches the player's address and
 * the current header overrides, but neither the stored preferences, the stream's link nor the
 * default headers.
 */
#include "app/foundation/globals.h"
#include "tests/plex_playback/plex_playback_window.h"
#include "tests/support/case_names.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

using korvid::test::start;

// Gives an empty string when the address has no such parameter, so a missing token fails the
// comparison just as a wrong one does.
QString tokenOf(const QString& address)
{
    return QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("X-Plex-Token"));
}

struct PlayCase {
    const char* name;
    Json item;
    // Without a value the item's own viewOffset decides where the play starts; 0 overrides that
    // offset and starts at the beginning.
    std::optional<qint64> resumeOffsetMs;
    QString streamName;
    QString streamType;
    ListType listType;
    // The rating key as a number, or -1 when it is not one: "101" gives 101, "abc" gives -1.
    qint64 streamId;
    qint64 seekMs;
    QString seriesName;  // "" for a movie, which names no series
    std::optional<qint64> season;
    std::optional<qint64> episode;
};

class PlexPlay : public testing::TestWithParam<PlayCase> {};

TEST_P(PlexPlay, MakesTheItemTheWindowsNowPlayingOneWithoutStoringItsToken)
{
    PlexPlaybackWindow w;
    // A copy taken before the play, so that the comparison below catches any header added, changed
    // or dropped.
    const OrderedMap<QString, QString> defaults = w.globals.defaultHeaders;
    const PlexItem item = w.item(GetParam().item);
    start(w.controller.play(item, w.service->repository().playback().planPlayback(item),
                            QStringLiteral("Office · Plex"), GetParam().resumeOffsetMs, std::nullopt, w.service));
    ASSERT_TRUE(w.pump([&] { return !w.sentUrls().isEmpty(); }));

    // The player's address carries the token; nothing stored does, and the defaults never see it.
    EXPECT_EQ(tokenOf(w.sentUrls().front()), kAccountToken);
    EXPECT_EQ(w.globals.defaultHeaders, defaults);
    EXPECT_EQ(*w.globals.currentPlaybackHeaderOverrides.find(QStringLiteral("X-Plex-Token")), kAccountToken);
    // A flush that fails ends the test here, ahead of the checks on the two preferences.
    ASSERT_TRUE(w.globals.prefs().store().flush());
    for (const QString& key : {QStringLiteral("playback_state"), QStringLiteral("current_url")})
        EXPECT_FALSE(w.globals.prefs().getString(key).contains(kAccountToken)) << key.toStdString();
    EXPECT_FALSE(w.globals.currentStream->link.contains(kAccountToken));

    const PlaybackState& record = w.globals.playbackState;
    EXPECT_TRUE(record.isPlex);
    EXPECT_EQ(record.providerName, QStringLiteral("Office · Plex"));
    EXPECT_EQ(record.streamName, GetParam().streamName);
    EXPECT_EQ(record.listType, GetParam().listType);
    EXPECT_EQ(record.streamId, GetParam().streamId);
    EXPECT_EQ(record.positionMs, GetParam().seekMs);
    EXPECT_EQ(w.globals.currentStream->streamType, GetParam().streamType);
    // An episode's series is named as an Xtream episode's is; a movie names none.
    const bool episode = !GetParam().seriesName.isEmpty();
    EXPECT_EQ(record.seriesName, GetParam().seriesName);
    // The record keeps plain numbers with 0 for none, while the globals further down keep
    // optionals, so a movie is checked as 0 here and as empty there.
    EXPECT_EQ(record.seriesSeasonNum, GetParam().season.value_or(0));
    EXPECT_EQ(record.seriesEpisodeNum, GetParam().episode.value_or(0));
    EXPECT_EQ(record.seriesId.isEmpty(), !episode);
    EXPECT_EQ(w.globals.currentSeriesId.has_value(), episode);
    EXPECT_EQ(w.globals.currentSeasonNum, GetParam().season);
    EXPECT_EQ(w.globals.currentEpisodeNum, GetParam().episode);
    EXPECT_EQ(w.player.currentSeriesName, GetParam().seriesName);
    EXPECT_EQ(w.globals.lastSeriesName.value_or(QString()), GetParam().seriesName);
    EXPECT_TRUE(w.tracker.isActive());
    EXPECT_EQ(w.tracker.ratingKey(), item.ratingKey);
}

const Json kStartedEpisode{{"ratingKey", "101"}, {"key", "/library/metadata/101"}, {"title", "Pilot"},
                           {"type", "episode"},  {"grandparentTitle", "Show"},     {"parentIndex", 1},
                           {"index", 2},         {"librarySectionID", "3"},        {"viewOffset", 61000},
                           {"duration", 3600000}};
const Json kStartedMovie{{"ratingKey", "abc"}, {"key", "/library/metadata/abc"},
                         {"title", "Film"},    {"type", "movie"},
                         {"viewOffset", 5000}, {"duration", 7200000}};

// The episode has a viewOffset of 61000 but is asked to start at 0, so its record must say 0. The
// movie is asked for no offset, so its viewOffset of 5000 becomes the position.
INSTANTIATE_TEST_SUITE_P(Items, PlexPlay,
                         testing::Values(PlayCase{"EpisodeFromTheStart", kStartedEpisode, 0,
                                                  QStringLiteral("Show - S01E02 - Pilot"), QStringLiteral("series"),
                                                  ListType::Series, 101, 0, QStringLiteral("Show"), 1, 2},
                                         PlayCase{"MovieAtItsViewOffset", kStartedMovie, std::nullopt,
                                                  QStringLiteral("Film"), QStringLiteral("plex_vod"), ListType::Movies,
                                                  -1, 5000, QString(), std::nullopt, std::nullopt}),
                         korvid::test::CaseName());

TEST(PlexPlayTwice, OverlappingPlaysLeaveTheDefaultHeadersAsTheyWere)
{
    PlexPlaybackWindow w;
    // Gives the map a known entry, so that a play replacing or clearing the defaults would show as
    // well as one adding to them.
    w.globals.defaultHeaders.insertOrAssign(QStringLiteral("User-Agent"), QStringLiteral("Korvid"));
    const OrderedMap<QString, QString> defaults = w.globals.defaultHeaders;
    const PlexItem first = w.item(kStartedEpisode);
    const PlexItem second = w.item(kStartedMovie);
    start(w.controller.play(first, w.service->repository().playback().planPlayback(first), QStringLiteral("Plex"),
                            std::nullopt, std::nullopt, w.service));
    // Started with no pumping in between, so the first play has had no wait in which to finish.
    // The later play must win.
    start(w.controller.play(second, w.service->repository().playback().planPlayback(second), QStringLiteral("Plex"),
                            std::nullopt, std::nullopt, w.service));
    // Both items have the same part path, so this wait cannot tell which play got through; the
    // rating key and stream id checked below can.
    ASSERT_TRUE(w.pump([&] { return w.globals.currentUrl.contains(u"file.mp4") && !w.sentUrls().isEmpty(); }));
    EXPECT_EQ(w.globals.defaultHeaders, defaults);
    EXPECT_EQ(w.tracker.ratingKey(), QStringLiteral("abc"));
    EXPECT_EQ(w.globals.playbackState.vodStreamId, QStringLiteral("abc"));
}

}  // namespace
}  // namespace korvid::plex::test
