// The series page's rules as tables: season order, expansion, bars, badges, prompt times, addresses and records.
#include "app/details/series_rows.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

using details::SeasonEpisodes;

// Without an id the number serves as one. The title stays empty and the season is always 1, so a
// test that needs other values has to set them itself.
XSeriesEpisode episode(qint64 number, QString id = {}, QString extension = {})
{
    XSeriesEpisode e;
    e.episodeNum = number;
    e.id = id.isEmpty() ? QString::number(number) : id;
    e.containerExtension = std::move(extension);
    e.season = 1;
    return e;
}

// Only the four parameters matter to the rules tested here; the show and provider names are the
// same for every item.
std::shared_ptr<EpisodeWatchHistoryItem> item(qint64 season, qint64 number, bool watched, qint64 progressMs)
{
    return std::make_shared<EpisodeWatchHistoryItem>(QStringLiteral("Show"), std::nullopt, std::nullopt, season, number,
                                                     std::nullopt, std::nullopt, QStringLiteral("P"), 0, watched,
                                                     progressMs);
}

// The seasons go in as 10, 2, 1 and would sort as 1, 10, 2 if compared as text. Episodes are
// ordered within their own season by number, and gaps such as 4 and 9 are allowed.
TEST(SeriesRows, SeasonsSortAsNumbersAndEpisodesByNumber)
{
    SeasonEpisodes raw;
    raw.insertOrAssign(QStringLiteral("10"), {episode(2), episode(1)});
    raw.insertOrAssign(QStringLiteral("2"), {episode(3)});
    raw.insertOrAssign(QStringLiteral("1"), {episode(9), episode(4)});
    const SeasonEpisodes sorted = details::sortedSeasons(raw);
    QStringList keys;
    for (const auto& [key, episodes] : sorted)
        keys << key;
    EXPECT_EQ(keys, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")}));
    EXPECT_EQ(sorted.find(QStringLiteral("10"))->front().episodeNum, 1);
    EXPECT_EQ(sorted.find(QStringLiteral("1"))->front().episodeNum, 4);
}

struct ExpansionRow {
    const char* name;
    int seasons;
    // Empty when there is no episode to resume, in which case the history decides.
    std::optional<qint64> resumeSeason;
    std::vector<std::shared_ptr<EpisodeWatchHistoryItem>> history;
    QSet<QString> expected;
};

class Expansion : public testing::TestWithParam<ExpansionRow> {};

// The seasons are keyed "1" up to the row's count with two episodes each, and the result is the
// full set of keys to open.
TEST_P(Expansion, PicksTheSeasonsToOpen)
{
    SeasonEpisodes seasons;
    for (int s = 1; s <= GetParam().seasons; ++s)
        seasons.insertOrAssign(QString::number(s), {episode(1), episode(2)});
    EXPECT_EQ(
        details::determineExpandedSeasons(seasons, GetParam().resumeSeason, details::historyMap(GetParam().history)),
        GetParam().expected);
}

// An only season opens even when the resume season, 3, does not exist. A resume season wins over
// the history: 2 opens although the started episode is in 3. Without one, the first season with an
// episode that is started but not watched opens, so season 1, watched with 5000 ms of progress, is
// passed over for season 3 with 1 ms.
INSTANTIATE_TEST_SUITE_P(
    Seasons, Expansion,
    testing::Values(
        ExpansionRow{"OnlySeasonAlways", 1, 3, {}, {QStringLiteral("1")}},
        ExpansionRow{"ResumeTarget", 3, 2, {item(3, 1, false, 5000)}, {QStringLiteral("2")}},
        ExpansionRow{
            "FirstStarted", 3, std::nullopt, {item(1, 1, true, 5000), item(3, 2, false, 1)}, {QStringLiteral("3")}},
        ExpansionRow{"NothingStarted", 3, std::nullopt, {item(2, 1, true, 0)}, {}},
        ExpansionRow{"NoHistory", 2, std::nullopt, {}, {}}),
    CaseName());

struct BarRow {
    const char* name;
    qint64 progressMs;
    bool watched;
    // From 0.0 for no bar to at most 0.95.
    double fraction;
};

class ProgressBar : public testing::TestWithParam<BarRow> {};

TEST_P(ProgressBar, IsAFractionOfHalfAnHour)
{
    EXPECT_DOUBLE_EQ(details::progressFraction(GetParam().progressMs, GetParam().watched), GetParam().fraction);
}

INSTANTIATE_TEST_SUITE_P(Bars, ProgressBar,
                         testing::Values(BarRow{"Half", 900'000, false, 0.5}, BarRow{"Capped", 3'600'000, false, 0.95},
                                         BarRow{"Watched", 900'000, true, 0.0}, BarRow{"Unstarted", 0, false, 0.0}),
                         CaseName());

struct BadgeRow {
    const char* name;
    std::vector<std::shared_ptr<EpisodeWatchHistoryItem>> history;
    // Empty when the season shows no badge at all, which is not the same as a badge of "0/8".
    std::optional<QString> badge;
};

class SeasonBadge : public testing::TestWithParam<BadgeRow> {};

// The total comes from the episode list, eight here, and the count from the history of season "1".
// One episode started but not watched is enough to bring up a badge, "0/8", while history from
// another season brings up none.
TEST_P(SeasonBadge, CountsWatchedEpisodes)
{
    std::vector<XSeriesEpisode> eight;
    for (int n = 1; n <= 8; ++n)
        eight.push_back(episode(n));
    EXPECT_EQ(details::seasonBadge(eight, QStringLiteral("1"), details::historyMap(GetParam().history)),
              GetParam().badge);
}

// Marks the episodes 1 to count of season 1 as watched, so a count of 8 covers the whole list used
// above and turns the badge into "Complete".
std::vector<std::shared_ptr<EpisodeWatchHistoryItem>> watched(int count)
{
    std::vector<std::shared_ptr<EpisodeWatchHistoryItem>> items;
    for (int n = 1; n <= count; ++n)
        items.push_back(item(1, n, true, 0));
    return items;
}

INSTANTIATE_TEST_SUITE_P(Badges, SeasonBadge,
                         testing::Values(BadgeRow{"Complete", watched(8), QStringLiteral("Complete")},
                                         BadgeRow{"ThreeOfEight", watched(3), QStringLiteral("3/8")},
                                         BadgeRow{"OneStarted", {item(1, 2, false, 1000)}, QStringLiteral("0/8")},
                                         BadgeRow{"Untouched", {}, std::nullopt},
                                         BadgeRow{"OtherSeasonOnly", {item(2, 1, true, 0)}, std::nullopt}),
                         CaseName());

// Minutes do not roll over into hours: 3,725,000 ms are 3725 seconds, which is 62 minutes and 5
// seconds. Parts of a second are cut off, so 999 ms still read 00:00.
TEST(SeriesRows, PromptTimesCountMinutesPastAnHour)
{
    EXPECT_EQ(details::positionText(65'000), QStringLiteral("01:05"));
    EXPECT_EQ(details::positionText(3'725'000), QStringLiteral("62:05"));
    EXPECT_EQ(details::positionText(999), QStringLiteral("00:00"));
}

// The helper sets no title, so this is the case of an empty one.
TEST(SeriesRows, TitlesFallBackToTheEpisodeNumber)
{
    EXPECT_EQ(details::episodeTitle(episode(7)), QStringLiteral("Episode 7"));
}

struct AddressRow {
    const char* name;
    QString id;
    QString extension;
    // What follows the user name and password in the address, already percent-encoded.
    QString ending;
};

class EpisodeAddress : public testing::TestWithParam<AddressRow> {};

// The trailing slash of the provider's address must not be doubled before "series", and the space
// in the password must come out as %20. The stream record then takes over the finished address
// unchanged.
TEST_P(EpisodeAddress, EndsInTheIdAndExtension)
{
    ProviderDetails source;
    source.url = QStringLiteral("http://panel.example:8080/");
    source.username = QStringLiteral("user");
    source.password = QStringLiteral("a b");
    const XSeriesEpisode e = episode(1, GetParam().id, GetParam().extension);
    const QString address = details::episodeAddress(source, e);
    EXPECT_EQ(address, QStringLiteral("http://panel.example:8080/series/user/a%20b/") + GetParam().ending);
    const XStream record = details::episodeStream(XSeriesInfo{}, e, address);
    EXPECT_EQ(record.containerExtension, GetParam().extension) << "the record keeps the episode's own extension";
    EXPECT_EQ(record.link, address);
    EXPECT_EQ(record.streamType, QStringLiteral("series"));
}

// An episode without an extension is addressed as .ts, while its record keeps the empty extension.
// In the id "../7 x" the slash and the space are encoded, so the id remains a single path segment
// and cannot lead to another path.
INSTANTIATE_TEST_SUITE_P(
    Addresses, EpisodeAddress,
    testing::Values(AddressRow{"Mkv", QStringLiteral("77"), QStringLiteral("mkv"), QStringLiteral("77.mkv")},
                    AddressRow{"NoExtension", QStringLiteral("77"), QString(), QStringLiteral("77.ts")},
                    AddressRow{"IdWithPath", QStringLiteral("../7 x"), QStringLiteral("mp4"),
                               QStringLiteral("..%2F7%20x.mp4")}),
    CaseName());

TEST(SeriesRows, AnEpisodeLaunchCarriesItsSeriesAsThePageKnowsIt)
{
    // The year is the first four characters of the date. A text too short to hold them gives an
    // empty year and not a partial one.
    EXPECT_EQ(details::recordSeriesYear(QStringLiteral("2019-05-01")), QStringLiteral("2019"));
    EXPECT_EQ(details::recordSeriesYear(QStringLiteral("19")), QString());

    XSeriesInfo series;
    series.name = QStringLiteral("The Show");
    series.seriesId = QStringLiteral("31");
    series.categoryId = QStringLiteral("8");
    series.releaseDate = QStringLiteral("2019-05-01");
    // This variable hides the episode() helper for the rest of the test. It is filled in by hand
    // because the helper would set season 1, and the season is what matters here.
    XSeriesEpisode episode;
    episode.id = QStringLiteral("77");
    episode.title = QStringLiteral("Pilot");
    // Zero is a real season number and must reach the launch as it is, not be taken for a missing
    // value.
    episode.season = 0;
    episode.episodeNum = 3;
    // The launch joins two sources: the stream id comes from the episode, while the category and
    // the series record come from the series the page was opened with.
    const StreamLaunch launch =
        details::episodeLaunch(QStringLiteral("Panel"), series, episode, QStringLiteral("http://a/77.ts"), 9'000);
    EXPECT_EQ(launch.stream.streamId, QStringLiteral("77"));
    EXPECT_EQ(launch.providerName, QStringLiteral("Panel"));
    EXPECT_EQ(launch.categoryId, QStringLiteral("8"));
    EXPECT_EQ(launch.progressMs, 9'000);
    EXPECT_EQ(launch.series,
              (EpisodeOfSeries{QStringLiteral("31"), QStringLiteral("The Show"), QStringLiteral("2019"), 0, 3}))
        << "a special keeps its season 0";
}

}  // namespace
}  // namespace korvid::test
