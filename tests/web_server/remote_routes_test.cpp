// The playback and remote-key routes over a recording player: what each request does to the player and the keys
// the window receives, and what they answer without a player.
#include "app/foundation/log/logger.h"
#include "glaze/scope.h"
#include "tests/support/case_names.h"
#include "tests/web_server/web_server_fixture.h"

#include <optional>
#include <vector>

namespace korvid::test {
namespace {

// Finishes without suspending, so a route that awaits the position goes on at once. Tests that
// need a route to be caught waiting replace this with positionLater.
QCoro::Task<qint64> readyPosition(qint64 ms)
{
    co_return ms;
}

QCoro::Task<double> readyVolume(double volume)
{
    co_return volume;
}

QCoro::Task<> done()
{
    co_return;
}

// A player at a given position and volume that records what it was asked.
struct RecordingPlayer {
    qint64 positionMs = 0;
    qint64 lengthMs = 0;
    double volume = 0.8;
    std::vector<qint64> seeks;
    std::vector<double> volumes;
    std::vector<Qt::Key> keys;
    int playPauses = 0;
    int stops = 0;

    // Every closure that touches state captures this recorder by pointer, so it must stay at one
    // address and outlive whatever holds the returned remote. Fields are read when a route calls,
    // not when the remote is built, so a test can change positionMs or volume after the remote has
    // been handed over.
    web::WindowRemote remote()
    {
        web::WindowRemote remote;
        remote.hasPlayer = [] {
            return true;
        };
        remote.isPlaying = [] {
            return true;
        };
        remote.playPause = [this] {
            ++playPauses;
        };
        remote.stop = [this] {
            ++stops;
        };
        remote.positionMs = [this] {
            return readyPosition(positionMs);
        };
        remote.lengthMs = [this] {
            return readyPosition(lengthMs);
        };
        // Only records the target. positionMs stays where the test put it, so a second seek in the
        // same test would start from the old position again.
        remote.seekTo = [this](qint64 ms) {
            seeks.push_back(ms);
        };
        remote.volume = [this] {
            return readyVolume(volume);
        };
        // Logs the value and also makes it the current volume. After a mute the player therefore
        // reports 0.0, and the volume to restore has to come from what the route remembered, not
        // from a fresh read.
        remote.setVolume = [this](double value) {
            volumes.push_back(value);
            volume = value;
            return done();
        };
        remote.pressKey = [this](Qt::Key key) {
            keys.push_back(key);
        };
        return remote;
    }
};

class RemoteFixture : public WebServerFixture {
protected:
    // The remote is given to the server before it starts, so the first request already finds a
    // player.
    void SetUp() override
    {
        server.setRemote(player.remote());
        startServer();
    }

    RecordingPlayer player;
};

struct SeekCase {
    const char* name;
    const char* path;
    const char* body;
    qint64 positionMs;
    int status;
    // Empty means the player must not be asked to seek; a value is the absolute target in
    // milliseconds.
    std::optional<qint64> seekTo;
    qint64 lengthMs = 0;  // 0: media without a length, as a live stream
};

class SeekRoutes : public RemoteFixture, public testing::WithParamInterface<SeekCase> {};

// The target is the position plus the requested seconds in milliseconds, held between 0 and the
// length when one is known. From 100'000, a rewind gives 100'000 - 15'000 = 85'000. Position and
// length are set before the request because the route reads them while handling it.
TEST_P(SeekRoutes, SeekFromThePlayersPosition)
{
    const SeekCase& row = GetParam();
    player.positionMs = row.positionMs;
    player.lengthMs = row.lengthMs;
    const RawAnswer answer = signedIn("POST", row.path, row.body);
    EXPECT_EQ(answer.status, row.status) << answer.body;
    // Comparing the whole list also catches a second seek for one request.
    if (row.seekTo)
        EXPECT_EQ(player.seeks, std::vector<qint64>{*row.seekTo});
    else
        EXPECT_TRUE(player.seeks.empty());
}

// Near the start, 10'000 - 15'000 = -5'000 becomes 0; near the end, 7'150'000 + 100'000 =
// 7'250'000 becomes 7'200'000. The huge values guard the arithmetic itself: -3000000000000000000
// seconds times 1000 does not fit in a qint64, and the smallest qint64 cannot be negated. With no
// length to stop at, the largest number moves the stream 86'400'000 ms ahead, from 5'000 to
// 86'405'000. The upper-case REWIND shows that the case of an action does not matter.
INSTANTIATE_TEST_SUITE_P(
    Remote, SeekRoutes,
    testing::Values(
        SeekCase{"RewindNearTheStartStopsAtZero", "/api/remote/press", R"({"action":"rewind"})", 10'000, 200, 0},
        SeekCase{"Rewind15s", "/api/remote/press", R"({"action":"REWIND"})", 100'000, 200, 85'000},
        SeekCase{"FastForward30s", "/api/remote/press", R"({"action":"fast_forward"})", 100'000, 200, 130'000},
        SeekCase{"SeekBackPastTheStartIsClampedToZero", "/api/playback/seek", R"({"seconds":-20})", 5'000, 200, 0},
        SeekCase{"SeekForward", "/api/playback/seek", R"({"seconds":12})", 5'000, 200, 17'000},
        SeekCase{"FractionalSecondsRefused", "/api/playback/seek", R"({"seconds":1.5})", 5'000, 400, std::nullopt},
        SeekCase{"SecondsAsTextRefused", "/api/playback/seek", R"({"seconds":"5"})", 5'000, 400, std::nullopt},
        SeekCase{"SecondsMissing", "/api/playback/seek", R"({})", 5'000, 400, std::nullopt},
        SeekCase{"ForwardPastTheEndStopsAtTheEnd", "/api/playback/seek", R"({"seconds":100})", 7'150'000, 200,
                 7'200'000, 7'200'000},
        SeekCase{"FastForwardNearTheEndStopsAtTheEnd", "/api/remote/press", R"({"action":"fast_forward"})", 7'190'000,
                 200, 7'200'000, 7'200'000},
        SeekCase{"HugeBackwardSeekStopsAtTheStart", "/api/playback/seek", R"({"seconds":-3000000000000000000})", 5'000,
                 200, 0, 7'200'000},
        SeekCase{"SmallestWholeNumberStopsAtTheStart", "/api/playback/seek", R"({"seconds":-9223372036854775808})",
                 5'000, 200, 0},
        SeekCase{"LargestWholeNumberStopsAtTheEnd", "/api/playback/seek", R"({"seconds":9223372036854775807})", 5'000,
                 200, 7'200'000, 7'200'000},
        SeekCase{"LargestWholeNumberInALiveStreamGoesADayAhead", "/api/playback/seek",
                 R"({"seconds":9223372036854775807})", 5'000, 200, 5'000 + 24 * 3600 * 1000}),
    CaseName());

// Both bodies answer 400 in the table above, so only the text tells a value of the wrong kind from
// an absent one.
TEST_F(RemoteFixture, SeekFailuresSayWhy)
{
    EXPECT_EQ(signedIn("POST", "/api/playback/seek", R"({"seconds":1.5})").json().value("error", ""), "Error seeking");
    EXPECT_EQ(signedIn("POST", "/api/playback/seek", R"({})").json().value("error", ""), "Missing required field");
}

// The first mute reads 0.65, remembers it and sets 0.0; the second sets 0.65 again and ignores the
// 0.2 found in between. The direct assignment of 0.2 bypasses setVolume, which is why it is
// missing from the recorded volumes. Each isMuted default is the opposite of the expected value,
// so an answer without the field fails too.
TEST_F(RemoteFixture, TwoMutesRestoreTheVolumeReadBeforeTheFirst)
{
    player.volume = 0.65;
    EXPECT_EQ(signedIn("POST", "/api/remote/press", R"({"action":"MUTE"})").json().value("action", ""), "mute");
    EXPECT_TRUE(signedIn("GET", "/api/playback/status").json().value("isMuted", false));
    player.volume = 0.2;  // changed on the TV meanwhile
    EXPECT_EQ(signedIn("POST", "/api/remote/press", R"({"action":"mute"})").status, 200);
    EXPECT_EQ(player.volumes, (std::vector<double>{0.0, 0.65}));
    EXPECT_FALSE(signedIn("GET", "/api/playback/status").json().value("isMuted", true));
}

struct KeyCase {
    const char* name;
    // Pasted into the JSON body without escaping, so it must not contain quotes or backslashes.
    const char* action;
    Qt::Key key;
};

class RemoteKeys : public RemoteFixture, public testing::WithParamInterface<KeyCase> {};

TEST_P(RemoteKeys, ReachTheWindowAsOneKey)
{
    const RawAnswer answer =
        signedIn("POST", "/api/remote/press", std::string(R"({"action":")") + GetParam().action + "\"}");
    EXPECT_EQ(answer.status, 200);
    // One request gives exactly one key: a repeated press or an additional key makes the lists
    // differ.
    EXPECT_EQ(player.keys, std::vector<Qt::Key>{GetParam().key});
}

// Select arrives as Return and Back as Escape, so the window handles them like the same keys on a
// keyboard. RIGHT is in upper case to cover actions whose case differs.
INSTANTIATE_TEST_SUITE_P(Remote, RemoteKeys,
                         testing::Values(KeyCase{"Up", "up", Qt::Key_Up}, KeyCase{"Down", "down", Qt::Key_Down},
                                         KeyCase{"Left", "left", Qt::Key_Left},
                                         KeyCase{"Right", "RIGHT", Qt::Key_Right},
                                         KeyCase{"Select", "select", Qt::Key_Return},
                                         KeyCase{"Back", "back", Qt::Key_Escape}),
                         CaseName());

struct RefusedCase {
    const char* name;
    const char* body;
    int status;
    const char* error;
};

class RefusedActions : public RemoteFixture, public testing::WithParamInterface<RefusedCase> {};

// The status and text are checked together with the recorder, because a refusal that had already
// pressed a key or moved the player would still look right to the phone.
TEST_P(RefusedActions, DoNothing)
{
    const RawAnswer answer = signedIn("POST", "/api/remote/press", GetParam().body);
    EXPECT_EQ(answer.status, GetParam().status);
    EXPECT_EQ(answer.json().value("error", ""), GetParam().error);
    EXPECT_TRUE(player.keys.empty() && player.seeks.empty() && player.volumes.empty() && player.playPauses == 0);
}

// An empty action counts as missing, while a number, or a body that is valid JSON but no object,
// gets the general error text.
INSTANTIATE_TEST_SUITE_P(Remote, RefusedActions,
                         testing::Values(RefusedCase{"Unknown", R"({"action":"jump"})", 400, "Unknown action"},
                                         RefusedCase{"Missing", R"({})", 400, "Missing required field"},
                                         RefusedCase{"Empty", R"({"action":""})", 400, "Missing required field"},
                                         RefusedCase{"NotText", R"({"action":7})", 400, "Error handling remote action"},
                                         RefusedCase{"NotAnObject", R"(["up"])", 400, "Error handling remote action"}),
                         CaseName());

// Play-pause has its own route and is also a remote action. Both end in the same player call,
// hence two calls from the first two requests and one stop from the third.
TEST_F(RemoteFixture, PlayPauseAndStopReachThePlayer)
{
    EXPECT_EQ(signedIn("POST", "/api/playback/play-pause", "{}").status, 200);
    EXPECT_EQ(signedIn("POST", "/api/remote/press", R"({"action":"play_pause"})").status, 200);
    EXPECT_EQ(signedIn("POST", "/api/playback/stop", "{}").status, 200);
    EXPECT_EQ(player.playPauses, 2);
    EXPECT_EQ(player.stops, 1);
}

// The globals hold only the source name and the stream id; the title comes from looking up id 22
// among the channels stored under that source. The name used as the key in chans must therefore
// equal currentProviderName. currentItem is compared as a whole object, so an additional field
// fails as well.
TEST_F(RemoteFixture, StatusNamesTheChannelPlayingFromTheCatalogue)
{
    globals.currentProviderName = QStringLiteral("S");
    globals.currentLiveStream = true;
    globals.currentStreamId = 22;
    XChannel match;
    match.name = QStringLiteral("Match");
    match.streamId = 22;
    globals.p.chans[QStringLiteral("S")].insertOrAssign(QStringLiteral("2"), {match});
    const Json status = signedIn("GET", "/api/playback/status").json();
    EXPECT_TRUE(status.value("isPlaying", false));
    EXPECT_EQ(status["currentItem"], (Json{{"type", "live"}, {"name", "Match"}, {"streamId", 22}}));
    EXPECT_EQ(status.value("provider", ""), "S");
}

// Suspends until the clock has moved on by 1000 ms. The clock is kept by reference across the
// suspension and must outlive the task; ms is copied into it.
QCoro::Task<qint64> positionLater(const glaze::Clock& clock, qint64 ms)
{
    co_await clock.sleep(1000);
    co_return ms;
}

// A window that closes while a route waits on its player: its scope ends first, then its server goes. The route
// resumes later, leaves the player alone and writes nothing to the window's log; the phone is told the server stops.
TEST(WindowClosingMidRequest, TheWaitingRouteTouchesNothingAfterwards)
{
    glaze::VirtualClock clock{1'700'000'000'000};
    glaze::PreferencesStore store{uniquePreferencesPath()};
    glaze::Preferences prefs{store};
    Globals globals{clock, prefs};
    // Port 0 lets the system choose a free port; the real one is read back after the start.
    globals.settings.webServerPort = 0;
    auto scope = std::make_shared<glaze::Scope>(clock);
    RecordingPlayer player;
    web::WindowRemote remote = player.remote();
    bool asked = false;
    // Replaces only the position reader. The flag is set before the task suspends, so once it is
    // true the route has reached the player and is waiting for its answer.
    remote.positionMs = [&] {
        asked = true;
        return positionLater(clock, 5000);
    };
    auto server = std::make_unique<web::WebServer>(globals, web::WebServer::Options{[] {
                                                       return QStringList();
                                                   }});
    server->setRemote(std::move(remote));
    server->setScope(scope);
    server->start();
    const int port = server->port();
    // Content-Length must match the body: {"seconds":10} is 14 bytes. Changing the body means
    // changing this number.
    const std::string request = "POST /api/playback/seek HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nAuthorization: Bearer " + server->accessCode().toStdString() +
                                "\r\nContent-Type: application/json\r\nContent-Length: 14\r\nConnection: "
                                "close\r\n\r\n{\"seconds\":10}";
    // Sent from another thread, since this one has to serve the request and then close the window.
    // If an assertion below returns early, the future's destructor waits for that thread; port and
    // request are declared before it and so outlive its use of them.
    auto answer = std::async(std::launch::async, [&] { return rawExchange(port, request); });
    ASSERT_TRUE(waitUntil([&] { return asked; }, 30000));
    scope->end();
    server.reset();
    // What the route writes once it resumes.
    auto lines = std::make_shared<QStringList>();
    // Installed after the server is gone, so lines logged during the shutdown do not count. The
    // sink shares ownership of the list, because globals is destroyed after this test's own
    // pointer to it.
    globals.logger().setLineSink([lines](const QString& line) { *lines << line; });
    // Exactly the length of the sleep in positionLater, so the waiting position becomes due now;
    // the event loop then runs what that queued.
    clock.advance(1000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(player.seeks.empty());
    // A zero wait polls the future without blocking this thread between checks.
    ASSERT_TRUE(
        waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    EXPECT_NE(answer.get().status, 200);
    EXPECT_TRUE(lines->isEmpty()) << lines->join(u'\n').toStdString();
}

// Before the window has a player, actions on it are refused, never answered as done.
class NoPlayerFixture : public WebServerFixture {};

TEST_F(NoPlayerFixture, PlayerActionsAnswer503)
{
    startServer();
    for (const auto& [path, body] :
         std::vector<std::pair<std::string, std::string>>{{"/api/playback/play-pause", "{}"},
                                                          {"/api/playback/stop", "{}"},
                                                          {"/api/playback/seek", R"({"seconds":5})"},
                                                          {"/api/remote/press", R"({"action":"mute"})"},
                                                          {"/api/remote/press", R"({"action":"up"})"}})
        EXPECT_EQ(signedIn("POST", path, body).status, 503) << path << " " << body;
    // Status still answers without a player: it says nothing is playing instead of failing. The
    // default of true makes a missing isPlaying field fail.
    const Json status = signedIn("GET", "/api/playback/status").json();
    EXPECT_FALSE(status.value("isPlaying", true));
    EXPECT_TRUE(status["currentItem"].is_null());
}

}  // namespace
}  // namespace korvid::test
