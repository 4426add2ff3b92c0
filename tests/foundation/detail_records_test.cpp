#include "app/foundation/log/logger.h"
#include "app/foundation/records/history_records.h"
#include "app/foundation/records/x_series.h"
#include "app/foundation/records/x_vod_info.h"
#include "glaze/clock.h"
#include "tests/foundation/json_keys.h"
#include "tests/foundation/stdout_capture.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

using test::keysOf;

Json seriesReply()
{
    return Json::parse(R"({
    "seasons":[{"air_date":"2020-01-01","episode_count":"2","id":11,"name":"Season 1","overview":"o",
                "season_number":1,"cover":"c","cover_big":"cb"}, "not a map"],
    "info":{"name":"Show","series_id":"42","cast":"a","release_date":"2020","backdrop_path":["b1"],"rating":"8"},
    "episodes":{
      "1":[{"id":"101","episode_num":"1","title":"Pilot","container_extension":"mkv","added":"1600000000",
            "direct_source":"","season":1,"info":{"duration_secs":2700,"rating":"7.5","rating_5based":4,"plot":"p"}},
           {"id":"102","episode_num":2,"title":"Two","container_extension":"mp4","added":"1600000001",
            "direct_source":"","season":1,"info":[]},
           7],
      "2":"not a list"}
  })");
}

TEST(XSeriesTest, ReadsSeasonsEpisodesAndInfo)
{
    const XSeries s = XSeries::fromJson(seriesReply());
    ASSERT_EQ(s.seasons.size(), 1u);
    EXPECT_EQ(s.seasons[0].episodeCount, 2);
    EXPECT_EQ(s.info.name, QStringLiteral("Show"));
    EXPECT_EQ(s.episodes.keys(), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2")}));
    const auto& season1 = *s.episodes.find(QStringLiteral("1"));
    ASSERT_EQ(season1.size(), 2u);
    ASSERT_TRUE(season1[0].info.has_value());
    EXPECT_EQ(season1[0].info->durationSecs, 2700);
    EXPECT_DOUBLE_EQ(season1[0].info->rating, 7.5);
    EXPECT_FALSE(season1[1].info.has_value());
    EXPECT_TRUE(s.episodes.find(QStringLiteral("2"))->empty());
}

TEST(XSeriesTest, RoundTripIsEqualAndKeepsEverythingButResumePositions)
{
    XSeries s = XSeries::fromJson(seriesReply());
    (*s.episodes.find(QStringLiteral("1")))[0].progressMs = 5000;
    const Json j = s.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"seasons", "info", "episodes"}));
    EXPECT_EQ(keysOf(j["episodes"]["1"][0]),
              (std::vector<std::string>{"id", "season", "title", "episode_num", "container_extension", "info", "added",
                                        "direct_source", "progressMs"}));
    EXPECT_EQ(j["episodes"]["1"][0]["progressMs"], 5000);
    EXPECT_TRUE(j["episodes"]["1"][1]["info"].is_null());
    EXPECT_EQ(keysOf(j["seasons"][0]), (std::vector<std::string>{"air_date", "episode_count", "id", "name", "overview",
                                                                 "season_number", "cover", "cover_big"}));

    const XSeries back = XSeries::fromJson(j);
    EXPECT_EQ(back, s);
    EXPECT_TRUE(back.info.sameFields(s.info));
    EXPECT_EQ(back.seasons, s.seasons);
    auto episodes = *s.episodes.find(QStringLiteral("1"));
    episodes[0].progressMs.reset();
    EXPECT_EQ(*back.episodes.find(QStringLiteral("1")), episodes);
}

struct BadEpisodeCase {
    const char* name;
    const char* episode;
};

class XSeriesBadEpisodeTest : public testing::TestWithParam<BadEpisodeCase> {};

// One episode that cannot be read costs that episode only, and it is logged.
TEST_P(XSeriesBadEpisodeTest, SkipsOnlyThatEpisode)
{
    Json reply = seriesReply();
    reply["episodes"]["1"].push_back(Json::parse(GetParam().episode));
    glaze::VirtualClock clock;
    Logger logger(clock);
    test::StdoutCapture out;
    const XSeries s = XSeries::fromJson(reply, &logger);
    EXPECT_EQ(s.episodes.find(QStringLiteral("1"))->size(), 2u);
    EXPECT_TRUE(out.take().contains(QStringLiteral("XSeries.fromJson: skipped episode 3 of season 1")));
}

INSTANTIATE_TEST_SUITE_P(Cases, XSeriesBadEpisodeTest,
                         testing::Values(BadEpisodeCase{"infoNumber", R"({"id":"9","info":5})"},
                                         BadEpisodeCase{"infoText", R"({"id":"9","info":"x"})"},
                                         BadEpisodeCase{"fractionalFiveBased",
                                                        R"({"id":"9","info":{"rating_5based":4.5}})"},
                                         BadEpisodeCase{"numericId", R"({"id":9})"},
                                         BadEpisodeCase{"fractionalSeason", R"({"id":"9","season":1.5})"}),
                         test::CaseName());

TEST(XSeriesTest, EpisodeLenientForms)
{
    const XSeriesEpisode e =
        XSeriesEpisode::fromJson(Json::parse(R"({"info":{"rating_5based":"4.5"},"episode_num":"3"})"));
    EXPECT_EQ(e.info->rating5Based, 0);
    EXPECT_EQ(e.episodeNum, 3);
    EXPECT_EQ(e.id, QString());
    for (const char* empty : {R"({"info":null})", R"({"info":{}})", R"({"info":""})", "{}"}) {
        EXPECT_FALSE(XSeriesEpisode::fromJson(Json::parse(empty)).info.has_value()) << empty;
    }
}

TEST(XSeriesTest, StructuralCases)
{
    Json listEpisodes = seriesReply();
    listEpisodes["episodes"] = Json::array({1, 2});
    EXPECT_TRUE(XSeries::fromJson(listEpisodes).episodes.empty());
    Json noSeasons = seriesReply();
    noSeasons.erase("seasons");
    EXPECT_TRUE(XSeries::fromJson(noSeasons).seasons.empty());
    Json noInfo = seriesReply();
    noInfo["info"] = Json::array();
    EXPECT_THROW(XSeries::fromJson(noInfo), TypeError);
    Json nullCast = seriesReply();
    nullCast["info"]["cast"] = nullptr;
    EXPECT_EQ(XSeries::fromJson(nullCast).info.cast, QString());
}

Json vodReply()
{
    return Json::parse(R"({
    "info":{"name":"Film","stream_id":"77","tmdb_id":"603","releasedate":"1999-03-31","rating":"8.7",
            "description":"d","movie_image":"m","genre":"g","plot":"p","cast":"c","director":"dr",
            "youtube_trailer":"y","backdrop_path":"not a list","actors":null,"num":"x"},
    "movie_data":{"stream_id":77,"name":"Film","added":"1600000000","container_extension":"mkv","custom_sid":"",
                  "direct_source":""}
  })");
}

TEST(XVodInfoTest, RoundTripKeepsReleaseDateTmdbIdAndMovieId)
{
    const XVodInfo v = XVodInfo::fromJson(vodReply());
    EXPECT_EQ(v.info.movieId, 77);
    EXPECT_EQ(v.info.tmdbId, 603);
    EXPECT_EQ(v.info.releaseDate, QStringLiteral("1999-03-31"));
    EXPECT_EQ(v.movieData.categoryId, QStringLiteral("0"));
    EXPECT_EQ(v.movieData.added, 1600000000);
    const Json j = v.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"info", "movie_data"}));
    EXPECT_EQ(keysOf(j["info"]),
              (std::vector<std::string>{"stream_id", "name", "description", "movie_image", "genre", "plot", "cast",
                                        "director", "rating", "releasedate", "youtube_trailer", "tmdb_id"}));
    EXPECT_EQ(keysOf(j["movie_data"]), (std::vector<std::string>{"added", "category_id", "container_extension",
                                                                 "custom_sid", "direct_source", "name", "stream_id"}));
    const XVodInfo back = XVodInfo::fromJson(j);
    EXPECT_TRUE(back.info.sameFields(v.info));
    EXPECT_EQ(back.movieData, v.movieData);
}

TEST(XVodInfoTest, FailuresAndEquality)
{
    Json emptyInfo = vodReply();
    emptyInfo["info"] = Json::array();
    EXPECT_THROW(XVodInfo::fromJson(emptyInfo), TypeError);
    Json badName = vodReply();
    badName["info"]["name"] = 5;
    EXPECT_THROW(XVodInfo::fromJson(badName), TypeError);

    XMovieInfo a;
    a.name = QStringLiteral("F");
    a.movieId = 1;
    XMovieInfo b = a;
    b.plot = QStringLiteral("x");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.movieId = 2;
    EXPECT_NE(a, b);
}

TEST(HistoryRecordsTest, ChannelHistoryRoundTripAndFailures)
{
    const XChannelHistory h{QStringLiteral("A"), QStringLiteral("3"), 1700000000123,
                            XChannel{QStringLiteral("N"), 5, QStringLiteral("i")}};
    const Json j = h.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"p", "c", "t", "x"}));
    EXPECT_EQ(XChannelHistory::fromJson(j), h);
    EXPECT_EQ(
        XChannelHistory::fromJson(Json::parse(R"({"p":"A","c":"1","t":"17","x":{"name":"N","stream_id":1}})")).timeMs,
        17);
    EXPECT_THROW(XChannelHistory::fromJson(Json::parse(R"({"p":"A","c":"1","t":1})")), TypeError);
    EXPECT_THROW(XChannelHistory::fromJson(Json::parse(R"({"p":"A","c":"1","t":1,"x":{"name":1}})")), TypeError);
    EXPECT_THROW(XChannelHistory::fromJson(Json::parse(R"({"p":"A","c":"1","t":1.5,"x":{}})")), TypeError);
}

TEST(HistoryRecordsTest, StreamHistoryRoundTrip)
{
    XStream movie;
    movie.name = QStringLiteral("Film");
    movie.streamId = QStringLiteral("77");
    movie.rating = 6.5;
    const XStreamHistory h{QStringLiteral("A"), {}, 1700000000123, movie, 90'000};
    const Json j = h.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"p", "c", "t", "x", "w"}));
    EXPECT_EQ(XStreamHistory::fromJson(j), h);
}

}  // namespace
}  // namespace korvid
