/*
 * Checks how the next episode is found and launched, and how the prompt that offers it is
 * answered. The first test serves a small show as JSON, saves a last-playback context and follows
 * the controller from the episode to its show, the seasons and the launched file. The second test
 * saves no such context, so accepting the prompt ends in a log line, which serves as the sign that
 * the lookup was started.
 */
#include "app/foundation/globals.h"
#include "app/plex_playback/plex_next_episode_prompt.h"
#include "tests/plex_playback/plex_playback_window.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

using korvid::test::start;

// The part's path contains the episode key, so the launched address alone shows which episode was
// chosen.
Json episode(const std::string& key, int season, int index)
{
    return Json{
        {"ratingKey", key},
        {"key", "/library/metadata/" + key},
        {"type", "episode"},
        {"title", "Episode " + key},
        {"grandparentTitle", "Show"},
        {"grandparentRatingKey", "show-1"},
        {"librarySectionID", "2"},
        {"parentIndex", season},
        {"index", index},
        {"Media", Json::array({Json{{"Part", Json::array({Json{{"key", "/library/parts/" + key + "/f.mp4"}}})}}})}};
}

// The key ends in "/children", the same path under which the tests register the season's episodes.
Json season(const std::string& key, int index)
{
    return Json{{"ratingKey", key},
                {"key", "/library/metadata/" + key + "/children"},
                {"type", "season"},
                {"title", "Season " + std::to_string(index)},
                {"index", index}};
}

// size and totalSize both equal the number of items, so the reply reads as one complete page.
std::string container(const Json& metadata)
{
    return Json{{"MediaContainer", {{"size", metadata.size()}, {"totalSize", metadata.size()}, {"Metadata", metadata}}}}
        .dump();
}

// findChildren searches nested widgets too, so labels inside inner layouts or frames are included.
QStringList labelTexts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST(PlexNextEpisode, AfterTheLastOfASeasonPlaysTheFirstOfTheNextSeasonByIndex)
{
    PlexPlaybackWindow w;
    w.media.setReply("/library/metadata/s1-e3", container(Json::array({episode("s1-e3", 1, 3)})));
    // Seasons and episodes are listed out of order on purpose. Taking list positions would go
    // wrong; by index, episode 3 is the last of season 1, season 2 follows, and its first episode
    // is s2-e1, though listed second.
    w.media.setReply("/library/metadata/show-1/children",
                     container(Json::array({season("season-2", 2), season("season-1", 1), season("season-3", 3)})));
    w.media.setReply("/library/metadata/season-1/children",
                     container(Json::array({episode("s1-e3", 1, 3), episode("s1-e1", 1, 1), episode("s1-e2", 1, 2)})));
    w.media.setReply("/library/metadata/season-2/children",
                     container(Json::array({episode("s2-e2", 2, 2), episode("s2-e1", 2, 1)})));
    w.service->saveLastPlaybackContext(PlexPlaybackContext{*w.server, QStringLiteral("s1-e3"), 60'000, 59'000});

    start(w.controller.playNextEpisodeIfAvailable());
    ASSERT_TRUE(w.pump([&] { return !w.sentUrls().isEmpty(); }));
    EXPECT_TRUE(w.sentUrls().front().contains(u"/library/parts/s2-e1/f.mp4"));
    EXPECT_EQ(w.tracker.ratingKey(), QStringLiteral("s2-e1"));
    // The name is built from the show title, the two-digit season and episode numbers and the
    // episode title.
    EXPECT_EQ(w.globals.playbackState.streamName, QStringLiteral("Show - S02E01 - Episode s2-e1"));
    // The show came from the episode's own grandparent: no search by title.
    for (const peers::PeerRequest& request : w.media.requests())
        EXPECT_NE(request.path, "/search");
}

TEST(PlexNextEpisode, OnePromptAtATimeAnsweredByKeys)
{
    PlexPlaybackWindow w;
    w.show();
    // The tags must appear in the label's text exactly as they stand in the series name.
    w.globals.playbackState.seriesName = QStringLiteral("<b>Show</b>");
    w.globals.playbackState.seriesSeasonNum = 3;
    w.globals.playbackState.seriesEpisodeNum = 9;
    QStringList lines;
    w.globals.logger().setLineSink([&](const QString& line) { lines << line; });

    start(w.controller.showNextEpisodeDialog(true));
    // Requested while the first prompt is still pending, so this call must log and give up without
    // adding a second prompt.
    start(w.controller.showNextEpisodeDialog(false));
    ASSERT_TRUE(w.runUntil([&] { return w.view.findChild<PlexNextEpisodePrompt*>() != nullptr; }));
    EXPECT_EQ(w.view.findChildren<PlexNextEpisodePrompt*>().size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("[PlexNextEpisode] Dialog already showing; skipping")).size(), 1);
    auto* prompt = w.view.findChild<PlexNextEpisodePrompt*>();
    const QStringList texts = labelTexts(prompt);
    EXPECT_TRUE(texts.contains(QStringLiteral("<b>Show</b>")));
    EXPECT_TRUE(texts.contains(QStringLiteral("You just watched S03E09.")));
    // The offered number is the watched episode plus one: 9 becomes 10, in the same season.
    EXPECT_TRUE(texts.contains(QStringLiteral("Play S03E10 next?")));
    // Play Now is chosen from the start; Left moves the choice away from it.
    EXPECT_TRUE(prompt->playNowChosen());

    w.press(Qt::Key_Left);
    EXPECT_FALSE(prompt->playNowChosen());
    w.press(Qt::Key_Escape);
    ASSERT_TRUE(w.runUntil([&] { return !w.controller.promptShowing(); }));
    // Escape closes the prompt without starting the lookup, which would have logged the missing
    // context.
    EXPECT_TRUE(lines.filter(QStringLiteral("No playback context available")).isEmpty());

    // Play Now by Return: the next episode is looked for (and, with no last playback, not found).
    start(w.controller.showNextEpisodeDialog(false));
    // Waits for focus as well as for the prompt, since keys pressed earlier could miss it.
    ASSERT_TRUE(w.runUntil([&] { return w.controller.promptShowing() && w.focused(); }));
    w.press(Qt::Key_Right);
    w.press(Qt::Key_Return);
    ASSERT_TRUE(w.runUntil([&] { return !w.controller.promptShowing(); }));
    // The prompt may close before the lookup has logged its result, so the line is awaited
    // separately.
    ASSERT_TRUE(w.pump([&] {
        return !lines.filter(QStringLiteral("[PlexNextEpisode] No playback context available; cannot advance"))
                    .isEmpty();
    }));
}

}  // namespace
}  // namespace korvid::plex::test
