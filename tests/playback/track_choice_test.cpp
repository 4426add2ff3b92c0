// The automatic audio and subtitle choice: a table of preferences and track lists, and the commands a track list
// call sends.
#include "app/playback/track_choice.h"
#include "tests/playback/player_fixture.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

using glaze::Value;
using glaze::ValueList;
using glaze::ValueMap;

// The id is a Value because its kind matters: the tests pass whole and real numbers. The name is
// empty by default, so such a track can match by its language alone.
Value track(const QString& type, Value id, const QString& language, const QString& name = {})
{
    return ValueMap{{QStringLiteral("id"), std::move(id)},
                    {QStringLiteral("type"), type},
                    {QStringLiteral("language"), language},
                    {QStringLiteral("name"), name}};
}

struct SubtitleRow {
    const char* name;
    QString preference;
    ValueList tracks;
    // The id of the chosen track and whether it is a forced one; nullopt where nothing may be
    // chosen.
    std::optional<playback::SubtitleChoice> expected;
};

class SubtitleChoices : public testing::TestWithParam<SubtitleRow> {};

TEST_P(SubtitleChoices, PickTheTrack)
{
    EXPECT_EQ(playback::chooseSubtitleTrack(GetParam().tracks, GetParam().preference), GetParam().expected);
}

// A regular track wins even when a forced one is listed first; the forced one is taken only when
// it is alone. Both "text" and "subtitle" count as subtitle types. A track with id -1 is passed
// over although its language matches, and 3.0 becomes 3. "No preference" is not read as an absent
// choice and picks the Norwegian track, while an empty preference picks nothing.
INSTANTIATE_TEST_SUITE_P(
    Preferences, SubtitleChoices,
    testing::Values(SubtitleRow{"RegularBeforeForced",
                                QStringLiteral("English"),
                                {track(QStringLiteral("text"), 1, {}, QStringLiteral("English (Forced)")),
                                 track(QStringLiteral("text"), 2, QStringLiteral("eng"))},
                                playback::SubtitleChoice{2, false}},
                    SubtitleRow{"ForcedFallback",
                                QStringLiteral("English"),
                                {track(QStringLiteral("text"), 1, {}, QStringLiteral("English (Forced)"))},
                                playback::SubtitleChoice{1, true}},
                    SubtitleRow{"SpanishByCode",
                                QStringLiteral("Español"),
                                {track(QStringLiteral("subtitle"), 4, QStringLiteral("spa"))},
                                playback::SubtitleChoice{4, false}},
                    SubtitleRow{"PortugueseByName",
                                QStringLiteral("Portuguese"),
                                {track(QStringLiteral("text"), 5, {}, QStringLiteral("PT-BR"))},
                                playback::SubtitleChoice{5, false}},
                    SubtitleRow{"NoPreferenceReadsAsNorwegian",
                                QStringLiteral("No preference"),
                                {track(QStringLiteral("text"), 6, QStringLiteral("Norwegian"))},
                                playback::SubtitleChoice{6, false}},
                    SubtitleRow{"RealIdTruncated",
                                QStringLiteral("English"),
                                {track(QStringLiteral("text"), -1, QStringLiteral("English")),
                                 track(QStringLiteral("text"), 3.0, QStringLiteral("English"))},
                                playback::SubtitleChoice{3, false}},
                    SubtitleRow{"MandarinIsNotZh",
                                QStringLiteral("Mandarin Chinese"),
                                {track(QStringLiteral("text"), 7, QStringLiteral("zh"))},
                                std::nullopt},
                    SubtitleRow{"EmptyPreference",
                                QString(),
                                {track(QStringLiteral("text"), 1, QStringLiteral("English"))},
                                std::nullopt}),
    CaseName());

// Stricter than the subtitle choice: the code "eng" does not stand for English here, as the whole
// preference must occur in the track's text, in either case. Id 0 is not what rules the first
// track out, since the track list test below selects an audio track with that id.
TEST(AudioChoice, NeedsThePreferenceInsideATextAndAnIntegerId)
{
    EXPECT_EQ(playback::chooseAudioTrack({track(QStringLiteral("audio"), 0, QStringLiteral("eng"))},
                                         QStringLiteral("English")),
              std::nullopt);
    EXPECT_EQ(playback::chooseAudioTrack({track(QStringLiteral("Audio"), 1, {}, QStringLiteral("ENGLISH"))},
                                         QStringLiteral("English")),
              1);
    // The id is rejected even though this track's language does not match the preference, so one
    // fractional id makes the whole choice throw.
    EXPECT_THROW(playback::chooseAudioTrack({track(QStringLiteral("audio"), 1.5, {}, QStringLiteral("x"))},
                                            QStringLiteral("English")),
                 std::invalid_argument);
}

// The audio track comes first in the list, yet the subtitle command goes out before the audio one:
// the order of commands does not follow the order of tracks.
TEST(TrackListCall, SendsFontSizeSubtitleThenAudio)
{
    glaze::VirtualClock clock;
    PlayerWindowState w(clock);
    // The preferences are set before the list arrives, because its arrival is what triggers the
    // choice.
    w.globals.settings.defaultSubtitleLanguage = QStringLiteral("English");
    w.globals.settings.defaultAudioLanguage = QStringLiteral("English");
    const ValueList tracks{track(QStringLiteral("audio"), 0, {}, QStringLiteral("English 5.1")),
                           track(QStringLiteral("text"), 2, QStringLiteral("eng"))};
    w.host.send(QStringLiteral("tracksInfo"), tracks);
    settle(clock);
    EXPECT_EQ(w.host.methods(),
              (QStringList{QStringLiteral("setFontSize"), QStringLiteral("setSpu"), QStringLiteral("setAudioTrack")}));
    EXPECT_EQ(w.player.tracksInfo, tracks);
    // An empty list sent as text replaces the stored tracks instead of leaving the old ones in
    // place.
    w.host.send(QStringLiteral("tracksInfo"), QStringLiteral("[]"));
    settle(clock);
    EXPECT_TRUE(w.player.tracksInfo.empty());
}

// The host may send a list as JSON text. It is decoded, stored and chosen from like a real list,
// while text that is not JSON leaves the audio list empty and does not disturb the subtitle
// choice.
TEST(TrackListCall, AJsonTextIsDecodedAndChosenFrom)
{
    glaze::VirtualClock clock;
    PlayerWindowState w(clock);
    w.globals.settings.defaultSubtitleLanguage = QStringLiteral("Español");
    w.host.send(QStringLiteral("tracksInfo"), QStringLiteral(R"([{"id":4,"type":"text","language":"spa"}])"));
    w.host.send(QStringLiteral("audioTracks"), QStringLiteral("not json"));
    settle(clock);
    // Must hold before the call is read by index below.
    ASSERT_EQ(w.host.callsOf(QStringLiteral("setSpu")).size(), 1u);
    // The index argument carries the track's id, 4, not its place in the list, which is 0.
    EXPECT_EQ(w.host.callsOf(QStringLiteral("setSpu"))[0].arguments[QStringLiteral("index")].toInt(), 4);
    EXPECT_EQ(w.player.tracksInfo.size(), 1u);
    EXPECT_TRUE(w.player.audioTracks.empty());
}

}  // namespace
}  // namespace korvid::test
