// One reading of "SxxEyy" for all of playback: the code itself, the launch's series context, whether position
// tracking counts the item as an episode, and the next-episode order.
#include "app/playback/episode_code.h"
#include "app/playback/next_episode_order.h"
#include "app/playback/position_tracking.h"
#include "app/playback/video_control.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

// Sends each title through readEpisodeCode, isEpisode, flattenEpisodes and parseEpisodeName, then
// holds all four results against one table row. The direct reading comes first, because the row's
// numbers count only when it finds a code. Titles without a code leave early, after checking that
// the launch reports no season and the ordering keeps the record's own.
struct CodeRow {
    const char* name;
    QString title;
    bool coded;
    qint64 season;
    qint64 episode;
    QString series;
};

class EpisodeCodes : public testing::TestWithParam<CodeRow> {};

TEST_P(EpisodeCodes, ReadAlikeByEveryPartOfPlayback)
{
    const CodeRow& row = GetParam();
    const std::optional<playback::EpisodeCode> code = playback::readEpisodeCode(row.title);
    ASSERT_EQ(code.has_value(), row.coded);

    XStream stream;
    stream.name = row.title;
    // The type is "vod" in every row, so whether the item counts as an episode has to come from
    // its title.
    stream.streamType = QStringLiteral("vod");
    EXPECT_EQ(playback::isEpisode(stream), row.coded) << "position tracking";

    // An episode whose record numbers disagree with its title: a valid code wins.
    XSeriesEpisode episode;
    episode.id = QStringLiteral("501");
    episode.title = row.title;
    // No row uses 7 or 8, so the ordered result shows whether a number came from the title or from
    // this record.
    episode.season = 7;
    episode.episodeNum = 8;
    XSeries series;
    series.episodes.insertOrAssign(QStringLiteral("7"), {episode});
    const std::vector<playback::EpisodeWrapper> ordered = playback::flattenEpisodes(series);
    ASSERT_EQ(ordered.size(), 1U);

    const playback::EpisodeName launched = playback::parseEpisodeName(row.title);
    if (!row.coded) {
        EXPECT_EQ(launched.season, std::nullopt);
        EXPECT_EQ(ordered[0].season, 7);
        // Past this point code is dereferenced, which an empty optional does not allow.
        return;
    }
    EXPECT_EQ(code->season, row.season);
    EXPECT_EQ(code->episode, row.episode);
    EXPECT_EQ(code->seriesName, row.series);
    // A season of -1 marks digits too long for a qint64. The launch then reports no season but
    // keeps the episode.
    EXPECT_EQ(launched.season, row.season >= 0 ? std::optional(row.season) : std::nullopt) << "the launch";
    EXPECT_EQ(launched.episode, std::optional(row.episode));
    EXPECT_EQ(launched.seriesName, row.series.isEmpty()
                                       ? QStringLiteral("Unknown Series (from stream.name: %1)").arg(row.title)
                                       : row.series);
    // For S99999999999999999999E01 the season falls back to the record's 7, while the episode
    // still comes from the title: the pair is 7 and 1, not 7 and 8.
    EXPECT_EQ(ordered[0].season, row.season >= 1 ? row.season : 7) << "the next-episode order";
    EXPECT_EQ(ordered[0].episodeNum, row.episode);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, EpisodeCodes,
    testing::Values(
        CodeRow{"UpperCase", QStringLiteral("Show - S01E02 - Pilot"), true, 1, 2, QStringLiteral("Show")},
        CodeRow{"LowerCase", QStringLiteral("show s01e02"), true, 1, 2, QStringLiteral("show")},
        CodeRow{"MixedCaseAfterAColon", QStringLiteral("Show: s3E10"), true, 3, 10, QStringLiteral("Show")},
        CodeRow{"SingleDigits", QStringLiteral("The Show S1e2 Finale"), true, 1, 2, QStringLiteral("The Show")},
        CodeRow{"TheFirstOfTwoCodes", QStringLiteral("Show S02E03-S02E04"), true, 2, 3, QStringLiteral("Show")},
        CodeRow{"CodeFirst", QStringLiteral("s01e02 Pilot"), true, 1, 2, QString()},
        CodeRow{"ASeasonTooLongForANumber", QStringLiteral("Show S99999999999999999999E01"), true, -1, 1,
                QStringLiteral("Show")},
        CodeRow{"NoCode", QStringLiteral("Heat (1995)"), false, 0, 0, QString()},
        CodeRow{"LettersWithoutDigits", QStringLiteral("Series Extras"), false, 0, 0, QString()}),
    CaseName());

}  // namespace
}  // namespace korvid::test
