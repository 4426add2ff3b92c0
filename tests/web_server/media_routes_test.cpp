// Playing from a signed-in page over a recording window: channels and movies found in the catalogue, episodes with
// their own container from the series information, what the status tells afterwards, and series details.
#include "tests/support/case_names.h"
#include "tests/web_server/web_server_fixture.h"

#include <stdexcept>

namespace korvid::test {
namespace {

// Having co_return makes this a coroutine, whose task finishes without an error: a start that
// worked.
QCoro::Task<> started()
{
    co_return;
}

QCoro::Task<> refused()
{
    throw std::runtime_error("the stream could not be opened");
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself and not travel in the task to whoever awaits it.
    co_return;
}

// The series is taken by value, so the coroutine keeps its own copy however late it is resumed. An
// empty one stands for a details request that failed.
QCoro::Task<XSeries> seriesReply(std::optional<XSeries> series)
{
    if (!series)
        throw FormatError("the reply holds no series");
    co_return *series;
}

// A window that records what it was asked to play; its starts fail while `failStarts` is set. A movie or episode
// that starts is named as what plays, as playback names it.
struct RecordingWindow {
    // Each entry pairs the source's name with the channel. A launch is recorded before its outcome
    // is chosen, so refused starts are counted as well.
    std::vector<std::pair<QString, XChannel>> channels;
    std::vector<StreamLaunch> streams;
    bool failStarts = false;
    // Handed out as the details of series 77.
    std::optional<XSeries> series;
};

// Holds one source with a small catalogue and one playlist source, and puts recorders in place of
// the window's launches and its series details. A test sends a request and then reads what the
// recorders saw.
class MediaFixture : public WebServerFixture {
protected:
    void SetUp() override
    {
        ProviderDetails xtream;
        xtream.name = QStringLiteral("S");
        xtream.url = QStringLiteral("http://panel.example:8080");
        putProvider(globals.pds, xtream);
        ProviderDetails playlist;
        playlist.name = QStringLiteral("List");
        // This source has a playlist address and no server address, which the series details test
        // uses to get its error.
        playlist.m3uUrl = QStringLiteral("http://lists.example/a.m3u");
        putProvider(globals.pds, playlist);
        XChannel channel;
        channel.name = QStringLiteral("World News Today");
        channel.streamId = 11;
        // The key is the category id a play request has to name; the same goes for the movie's
        // category 4 below.
        globals.p.chans[QStringLiteral("S")].insertOrAssign(QStringLiteral("1"), {channel});
        XStream movie;
        movie.name = QStringLiteral("A Film");
        // A movie's id is text where a channel's is a number, so the play cases send ids in both
        // forms.
        movie.streamId = QStringLiteral("123");
        globals.p.vodStreams[QStringLiteral("S")].insertOrAssign(QStringLiteral("4"), {movie});

        XSeries series;
        series.info.name = QStringLiteral("The Show");
        XSeason season;
        season.seasonNumber = 1;
        season.name = QStringLiteral("Season 1");
        series.seasons = {season};
        XSeriesEpisode episode;
        episode.id = QStringLiteral("9001");
        // Episode number 2 is the only one in its season, so its number and its place in the list
        // differ. A lookup by position would not find it.
        episode.episodeNum = 2;
        episode.season = 1;
        episode.title = QStringLiteral("Second");
        episode.containerExtension = QStringLiteral("mp4");
        series.episodes.insertOrAssign(QStringLiteral("1"), {episode});
        window.series = series;

        web::WindowRemote remote;
        // Unlike the stream launch below, this one does not set what plays now; the channel cases
        // check the answer and the recorded launches.
        remote.launchChannel = [this](QString source, XChannel played, QString) {
            window.channels.emplace_back(source, played);
            return window.failStarts ? refused() : started();
        };
        remote.launchStream = [this](StreamLaunch launch) {
            window.streams.push_back(launch);
            // Leaves before the globals are touched, so a refused start does not change what the
            // status reports.
            if (window.failStarts)
                return refused();
            globals.currentStream = launch.stream;
            globals.currentLiveStream = false;
            // Cleared on every start, so that a movie played after an episode does not keep that
            // episode's series, season and number.
            globals.currentSeriesId.reset();
            globals.currentSeasonNum.reset();
            globals.currentEpisodeNum.reset();
            if (launch.series) {
                globals.currentSeriesId = launch.series->seriesId;
                globals.currentSeasonNum = launch.series->season;
                globals.currentEpisodeNum = launch.series->episode;
            }
            return started();
        };
        server.setRemote(std::move(remote));
        web::WindowSources sources;
        // Any id but 77 gets an empty series, which the reply turns into an exception inside the
        // task.
        sources.seriesDetails = [this](ProviderDetails, QString seriesId) {
            return seriesReply(seriesId == u"77" ? window.series : std::nullopt);
        };
        server.setSources(std::move(sources));
        startServer();
    }

    RecordingWindow window;
};

// The last two numbers are how many channel and stream launches the request must cause; a refused
// request has 0 in both.
struct PlayCase {
    const char* name;
    const char* body;
    int status;
    const char* answer;  // the answer's "message", else its "error"
    int channels;
    int streams;
};

class PlayRequests : public MediaFixture, public testing::WithParamInterface<PlayCase> {};

TEST_P(PlayRequests, StartWhatTheCatalogueHolds)
{
    const PlayCase& row = GetParam();
    const RawAnswer answer = signedIn("POST", "/api/play", row.body);
    EXPECT_EQ(answer.status, row.status) << answer.body;
    const Json body = answer.json();
    // Takes the message, else the error, else empty text. The unknown type has neither key, which
    // is why its row expects an empty string.
    EXPECT_EQ(body.value("message", body.value("error", "")), row.answer);
    EXPECT_EQ(window.channels.size(), static_cast<std::size_t>(row.channels));
    EXPECT_EQ(window.streams.size(), static_cast<std::size_t>(row.streams));
}

// The id 11 is sent as text though the channel holds a number, and 123 as a number though the
// movie holds text. A series or an unknown type is answered with 200 but starts nothing. The last
// three rows fail at different steps of the lookup: the channel, its category and the source.
INSTANTIATE_TEST_SUITE_P(
    Media, PlayRequests,
    testing::Values(
        PlayCase{"Channel", R"({"type":"live","provider":"S","categoryId":"1","streamId":"11"})", 200,
                 "Playing channel: World News Today", 1, 0},
        PlayCase{"MovieByNumericId", R"({"type":"movie","provider":"S","categoryId":"4","streamId":123})", 200,
                 "Playing movie: A Film", 0, 1},
        PlayCase{"SeriesNeedsAnEpisode", R"({"type":"series","provider":"S","categoryId":"4"})", 200,
                 "Series playback requires episode selection. Please use the TV app to browse and play series.", 0, 0},
        PlayCase{"OtherType", R"({"type":"radio","provider":"S","categoryId":"4"})", 200, "", 0, 0},
        PlayCase{"MissingCategory", R"({"type":"live","provider":"S"})", 400,
                 "type, provider, and categoryId are required", 0, 0},
        PlayCase{"UnknownChannel", R"({"type":"live","provider":"S","categoryId":"1","streamId":12})", 400,
                 "Exception: Channel not found", 0, 0},
        PlayCase{"UnknownCategory", R"({"type":"live","provider":"S","categoryId":"9","streamId":11})", 400,
                 "Exception: Channels not found for category", 0, 0},
        PlayCase{"UnknownSource", R"({"type":"movie","provider":"T","categoryId":"4","streamId":123})", 400,
                 "Exception: Provider not found", 0, 0}),
    CaseName());

// Names episode 2 of season 1 in series 77 and says nothing of a container, so the mp4 seen in the
// launch has to come from the series details.
constexpr const char* kEpisode =
    R"({"provider":"S","seriesId":"77","episodeId":"9001","seasonNum":1,"episodeNum":2,"seriesName":"The Show"})";

TEST_F(MediaFixture, AnEpisodePlaysWithItsOwnContainerAndTheStatusNamesIt)
{
    const RawAnswer answer = signedIn("POST", "/api/play-episode", kEpisode);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json().value("message", ""), "Playing: The Show S1E2");
    // An assertion, because the first launch is read below.
    ASSERT_EQ(window.streams.size(), 1U);
    EXPECT_EQ(window.streams[0].stream.containerExtension, QStringLiteral("mp4"));
    EXPECT_EQ(window.streams[0].stream.streamId, QStringLiteral("9001"));
    EXPECT_EQ(window.streams[0].providerName, QStringLiteral("S"));
    EXPECT_EQ(window.streams[0].series,
              (EpisodeOfSeries{QStringLiteral("77"), QStringLiteral("The Show"), QString(), 1, 2}));
    // The recording launch has set the globals the status reports from. The name is that of the
    // series, not the episode's title "Second".
    EXPECT_EQ(signedIn("GET", "/api/playback/status").json()["currentItem"],
              (Json{{"type", "series"}, {"name", "The Show"}, {"season", 1}, {"episode", 2}}));
}

TEST_F(MediaFixture, AnEpisodeThatDidNotStartLeavesTheStatusAsItWas)
{
    // The episode itself is found here; it is the launch that throws. No other item was started
    // before, so the status has to stay null.
    window.failStarts = true;
    const RawAnswer answer = signedIn("POST", "/api/play-episode", kEpisode);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.json().value("error", ""), "Error playing episode");
    EXPECT_TRUE(signedIn("GET", "/api/playback/status").json()["currentItem"].is_null());
}

struct EpisodeRefusal {
    const char* name;
    const char* body;
    const char* error;
};

class EpisodeRefusals : public MediaFixture, public testing::WithParamInterface<EpisodeRefusal> {};

TEST_P(EpisodeRefusals, StartNothing)
{
    const RawAnswer answer = signedIn("POST", "/api/play-episode", GetParam().body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.json().value("error", ""), GetParam().error);
    // These requests are refused before the window is asked, whereas a start that fails still
    // leaves a recorded launch.
    EXPECT_TRUE(window.streams.empty());
}

// The season sent as the text "1" is refused and not converted, though a play request may send its
// stream id either way. Episode 9002 is well formed but absent from series 77. A missing field has
// a message of its own, while the other three share one.
INSTANTIATE_TEST_SUITE_P(
    Media, EpisodeRefusals,
    testing::Values(
        EpisodeRefusal{"IdNotDigits",
                       R"({"provider":"S","seriesId":"77","episodeId":"90/../1","seasonNum":1,"episodeNum":2})",
                       "Error playing episode"},
        EpisodeRefusal{"SeasonNotInteger",
                       R"({"provider":"S","seriesId":"77","episodeId":"9001","seasonNum":"1","episodeNum":2})",
                       "Error playing episode"},
        EpisodeRefusal{"EpisodeNotInSeries",
                       R"({"provider":"S","seriesId":"77","episodeId":"9002","seasonNum":1,"episodeNum":2})",
                       "Error playing episode"},
        EpisodeRefusal{"MissingEpisodeNum", R"({"provider":"S","seriesId":"77","episodeId":"9001","seasonNum":1})",
                       "Missing required fields"}),
    CaseName());

TEST_F(MediaFixture, SeriesDetailsListSeasonsAndEpisodes)
{
    const RawAnswer answer = signedIn("GET", "/api/series/S/77");
    ASSERT_EQ(answer.status, 200) << answer.body;
    const Json body = answer.json();
    EXPECT_EQ(body["seriesInfo"].value("name", ""), "The Show");
    EXPECT_EQ(body["seasons"][0].value("name", ""), "Season 1");
    // Episodes are grouped under the season's number as text, so "1" is a key and not a position;
    // the 0 after it is the place in that season's list.
    EXPECT_EQ(body["episodes"]["1"][0].value("containerExtension", ""), "mp4");
    EXPECT_EQ(body["episodes"]["1"][0].value("id", ""), "9001");
    // Three ways to fail: the details of series 78 cannot be had, the playlist source answers with
    // another error, and an unknown source gives 404.
    EXPECT_EQ(signedIn("GET", "/api/series/S/78").json(), (Json{{"error", "Series info not found"}}));
    EXPECT_EQ(signedIn("GET", "/api/series/List/77").json().value("error", ""), "Error getting series details");
    EXPECT_EQ(signedIn("GET", "/api/series/T/77").status, 404);
}

}  // namespace
}  // namespace korvid::test
